#pragma once

#include <QMetaType>
#include <QStringList>

#include <cstdint>

namespace korvane {

// The savings estimate of a compression run: read from file sizes only.
struct ImageCompressPreview {
    std::int64_t total_files = 0;
    std::int64_t original_size = 0;
    std::int64_t estimated_size = 0;
    std::int64_t estimated_saved = 0;
};

// What a compression run did: files written, bytes saved over all of them, and one
// "{path}: {error}" text per file that failed.
struct ImageCompressBatchResult {
    int processed = 0;
    std::int64_t bytes_saved = 0;
    QStringList errors;
    // Wall-clock seconds of the run; filled by whoever timed it.
    double duration = 0.0;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::ImageCompressPreview)
Q_DECLARE_METATYPE(korvane::ImageCompressBatchResult)
