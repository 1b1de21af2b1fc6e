#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/app_settings.h"

#include <QStringList>

namespace korvane {

// Estimates or runs a compression. finished_ok carries an ImageCompressPreview in
// preview mode, else a JsonMap with processed, total_saved, bytes_saved, errors and
// duration (also after a cancel, with the counts so far). Pausing stops new files from
// starting and holds back progress records until resumed.
class ImageCompressionWorker final : public BaseWorker {
    Q_OBJECT

public:
    ImageCompressionWorker(QStringList sources, QString output_folder, AppSettings settings,
                           QStringList excluded_folders, int resume_index = 0, bool preview_only = false,
                           QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QStringList _sources;
    QString _output_folder;
    AppSettings _settings;
    QStringList _excluded_folders;
    int _resume_index;
    bool _preview_only;
};

} // namespace korvane
