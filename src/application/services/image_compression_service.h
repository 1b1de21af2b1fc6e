#pragma once

#include "domain/entities/app_settings.h"
#include "domain/entities/image_compression_records.h"
#include "domain/progress_record.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvane {

// Re-encodes the images of the chosen sources into one output folder, smaller where the
// quality allows, optionally scaled down and turned into JPEG. Sources are only read; an
// output replaces a source only when the output folder is that source's own folder and
// the names agree. Runs on the calling thread (a worker's), encoding on helper threads.
class ImageCompressionService final {
public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit ImageCompressionService(QStringList excluded_folders = {},
                                     const std::optional<AppSettings>& settings = std::nullopt);

    // The nine extensions the tool re-encodes (.heif is left alone).
    static const QSet<QString>& supported_extensions();

    // Sizes only: no image is opened and nothing is written.
    ImageCompressPreview preview(const QStringList& sources, const QString& output_folder,
                                 const std::function<bool()>& cancel_check = {}) const;

    // Compresses every file from `resume_index` on. Progress records arrive in walk order,
    // one per file (failed ones included), on the calling thread. `cancel_check` is asked
    // before each file starts; `hold`, when given, is called before each file starts too,
    // blocks while the run is paused and answers true when it should stop. Both are called
    // from the encoding threads. Throws UserError when the output folder cannot be made.
    ImageCompressBatchResult compress_batch(const QStringList& sources, const QString& output_folder,
                                            int resume_index = 0, const ProgressCallback& progress_callback = {},
                                            const std::function<bool()>& cancel_check = {},
                                            const std::function<bool()>& hold = {}) const;

    // Where each file of a batch is written: the output folder and the file's output name,
    // numbered (photo_1.jpg ...) when an earlier file of the batch already has that name or
    // when the name is another source of the batch that is still to be read. A file may
    // replace itself and an output left by an earlier run.
    static QStringList plan_output_paths(const QStringList& files, const QString& output_folder, bool convert_to_jpeg);

private:
    QStringList _excluded_folders;
    AppSettings _settings;
};

} // namespace korvane
