#pragma once

#include "application/runtime/base_worker.h"

#include <QString>
#include <QStringList>

namespace korvane {

// Scans for small images and, when asked and any were found, moves them. finished_ok
// carries a SmallImagesRunResult. Does not pause.
class SmallImagesScanWorker final : public BaseWorker {
    Q_OBJECT

public:
    SmallImagesScanWorker(QStringList sources, int max_width, int max_height, QString destination,
                          QStringList excluded_folders, int resume_index = 0, bool move_after_scan = false,
                          QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QStringList _sources;
    int _max_width;
    int _max_height;
    QString _destination;
    QStringList _excluded_folders;
    int _resume_index;
    bool _move_after_scan;
};

} // namespace korvane
