#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

namespace korvane {

// The file kinds the duplicate finder can look for, in the order the page lists them.
enum class DuplicateFileCategory {
    IMAGES,
    VIDEOS,
    MUSIC,
    WORD,
    EXCEL,
    POWERPOINT,
    PDF,
    ZIP,
    RAR,
    ISO,
    APK,
    EXE,
    PSD,
    AI,
    TXT,
    CSV,
    JSON,
    XML,
};

inline uint qHash(DuplicateFileCategory category, uint seed = 0) { return ::qHash(static_cast<int>(category), seed); }

QString to_text(DuplicateFileCategory category);
DuplicateFileCategory duplicate_file_category_from_text(const QString& text);
const QVector<DuplicateFileCategory>& all_duplicate_file_categories();

// Lower-case extensions with their leading dot.
const QSet<QString>& extensions_of(DuplicateFileCategory category);
QSet<QString> extensions_for_categories(const QVector<DuplicateFileCategory>& categories);
// The duplicate images plus .heif: what the image tools look at.
const QSet<QString>& image_extensions();

// The last extension of a file name, lower-cased with its dot; empty when the name has
// none or its only dot comes first (".profile").
QString last_extension(const QString& path);
std::optional<DuplicateFileCategory> category_for_path(const QString& path);

} // namespace korvane
