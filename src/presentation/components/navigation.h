#pragma once

#include <QString>

#include <array>

namespace korvane {

struct NavEntry {
    const char* section;
    const char* page_id;
    const char* label;
    const char* icon;
};

// The sidebar's entries in display order; sections are runs of equal section names.
// The queue has an entry of its own: without one, its page (the only place that shows
// and cancels the running operation) could not be reached.
inline constexpr std::array<NavEntry, 13> NAV_ITEMS{{
    {"Overview", "dashboard", "Dashboard", "dashboard"},
    {"Media", "download_center", "Download Center", "download_center"},
    {"Media", "media_library", "Media Library", "media_library"},
    {"Files", "image_organizer", "Image Organizer", "image_organizer"},
    {"Files", "duplicate_files", "Duplicate Files", "duplicate_files"},
    {"Files", "small_images", "Small Images", "small_images"},
    {"Files", "image_compression", "Compress Images", "image_compression"},
    {"Files", "file_organizer", "File Organizer", "file_organizer"},
    {"System", "system_cleaner", "System Cleaner", "system_cleaner"},
    {"System", "queue", "Queue", "queue"},
    {"System", "history", "History", "history"},
    {"Application", "settings", "Settings", "settings"},
    {"Application", "about", "About", "about"},
}};

} // namespace korvane
