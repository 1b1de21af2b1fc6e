// Qt adapter over the Windows core's listing.
#include "infrastructure/platform/folder_listing.h"

#include "infrastructure/platform/win32/folder_listing.h"

#include <QDir>

namespace korvane::platform {

// Turns the core's listing of a folder into Qt entries in the same order. No answer from the core
// stays an empty optional, distinct from the empty vector of a folder without names.
std::optional<std::vector<FolderEntry>> list_folder(const QString& folder)
{
    const std::optional<std::vector<win32::ListedName>> names =
        win32::list_folder(QDir::toNativeSeparators(folder).toStdWString());
    if (!names)
        return std::nullopt;
    std::vector<FolderEntry> entries;
    entries.reserve(names->size());
    for (const win32::ListedName& listed : *names) {
        // A link that is not marked as a folder counts as LINK_TO_FILE, whatever it leads to.
        FolderEntry::Kind kind = listed.link ? FolderEntry::Kind::LINK_TO_FILE : FolderEntry::Kind::OTHER;
        if (listed.folder)
            kind = listed.link ? FolderEntry::Kind::LINK_TO_FOLDER : FolderEntry::Kind::FOLDER;
        entries.push_back({QString::fromStdWString(listed.name), kind});
    }
    return entries;
}

} // namespace korvane::platform
