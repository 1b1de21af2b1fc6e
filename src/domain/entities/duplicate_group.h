#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <optional>

namespace korvane {

// Which copy of a duplicate group stays.
enum class DuplicateKeepStrategy {
    OLDEST,
    NEWEST,
    LARGEST,
    SMALLEST,
    HIGHEST_RESOLUTION,
    LOWEST_RESOLUTION,
    ORIGINAL_FOLDER,
    SHORTEST_PATH,
    // The copy a user would keep: of exact copies the oldest (then the shortest path), of
    // look-alikes the highest resolution, then the largest file, then the oldest.
    BEST,
};

QString to_text(DuplicateKeepStrategy strategy);
DuplicateKeepStrategy duplicate_keep_strategy_from_text(const QString& text);

// One scanned file.
struct DuplicateFileEntry {
    QString path;
    std::int64_t size = 0;
    // Seconds since the epoch.
    double modified = 0.0;
    // The category value of the extension, or "unknown".
    QString category;
    QString folder;
    // Images only: the pixel size from the header, (0, 0) when unreadable.
    std::optional<int> width;
    std::optional<int> height;
    QString hash;
    // Images only, with perceptual matching on and a decodable image.
    std::optional<QString> phash;
};

struct DuplicateGroup {
    QString group_id;
    // In the order the scan met them.
    QVector<DuplicateFileEntry> files;
    QString match_type = QStringLiteral("hash");
    QString category;

    int count() const { return static_cast<int>(files.size()); }
    // Byte-for-byte copies, as opposed to pictures that only look alike.
    bool is_exact() const { return match_type == QLatin1String("hash"); }
};

// What a duplicate scan hands back: the groups, and the index to resume from (the
// number of files when the scan ran to its end).
struct DuplicateScanResult {
    QVector<DuplicateGroup> groups;
    int last_index = 0;
};

// What a duplicate delete hands back.
struct DuplicateDeleteResult {
    int success = 0;
    int failed = 0;
    std::int64_t bytes_deleted = 0;
    // One "{path}: {reason}" per file that could not go to the trash.
    QStringList failures;
    // Stopped on request before every file had its turn; the rest stayed where they were.
    bool cancelled = false;
    // What went to the trash, so a view can drop those rows without scanning again.
    QStringList moved_paths;
    // One "{path}: {reason}" per copy meant to be kept that is no longer what the scan saw;
    // nothing of its group went to the trash.
    QStringList refusals;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::DuplicateScanResult)
Q_DECLARE_METATYPE(korvane::DuplicateDeleteResult)
