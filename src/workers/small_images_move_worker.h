#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/small_image_records.h"

#include <QString>
#include <QVector>

namespace korvane {

// Moves the small images a scan found, once the user has agreed to the move: the files
// moved are exactly the ones that were listed. finished_ok carries a SmallImagesRunResult
// whose entries hold where each file went. Does not pause.
class SmallImagesMoveWorker final : public BaseWorker {
    Q_OBJECT

public:
    SmallImagesMoveWorker(QVector<SmallImageEntry> entries, QString destination, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QVector<SmallImageEntry> _entries;
    QString _destination;
};

} // namespace korvane
