#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

namespace korvane {

// The folders the file organizer sorts into, in the order its page lists them. Its own
// table, apart from the duplicate finder's kinds: .csv is a spreadsheet here and .eps
// goes with AI.
enum class FileCategory {
    WORD,
    EXCEL,
    POWERPOINT,
    ZIP,
    RAR,
    ISO,
    APK,
    EXE,
    VIDEOS,
    MUSIC,
    PHOTOS,
    PSD,
    AI,
};

inline uint qHash(FileCategory category, uint seed = 0) { return ::qHash(static_cast<int>(category), seed); }

QString to_text(FileCategory category);
FileCategory file_category_from_text(const QString& text);
const QVector<FileCategory>& all_file_categories();

// The folder name, also the page's check-box text.
QString category_label(FileCategory category);
// Lower-case extensions with their dot; the sets of two categories never overlap.
const QSet<QString>& organizer_extensions_of(FileCategory category);

// The category among `chosen` whose set holds the last extension of the path (any case).
std::optional<FileCategory> organizer_category_for(const QString& path, const QVector<FileCategory>& chosen);

} // namespace korvane
