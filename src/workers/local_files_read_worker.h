#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/media_library_records.h"

#include <QStringList>

#include <vector>

namespace korvane {

class MediaLibraryService;

// Reads the tags of local audio and video files off the GUI thread (an FFprobe run each),
// in the order given. A file that cannot be read as media is skipped with a line in
// failures(); the rest become entries ready to add. Both lists are complete once
// finished_ok is delivered.
class LocalFilesReadWorker final : public BaseWorker {
    Q_OBJECT

public:
    LocalFilesReadWorker(const MediaLibraryService& service, QStringList paths, QObject* parent = nullptr);

    const std::vector<MediaItem>& items() const { return _items; }
    const QStringList& failures() const { return _failures; }

protected:
    QVariant execute() override;

private:
    const MediaLibraryService& _service;
    QStringList _paths;
    std::vector<MediaItem> _items;
    QStringList _failures;
};

} // namespace korvane
