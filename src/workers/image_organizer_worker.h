#pragma once

#include "application/runtime/base_worker.h"
#include "domain/organize_period.h"

#include <QString>
#include <QStringList>

namespace korvane {

// Previews or runs the image organizer. finished_ok carries an OrganizePreview in preview
// mode, otherwise an OrganizeRunResult with the run's duration (also after a cancel, with
// the counts reached). Progress: current, total, name, percent, resume_index; it waits
// while paused and sends nothing once cancelled.
class ImageOrganizerWorker final : public BaseWorker {
    Q_OBJECT

public:
    ImageOrganizerWorker(QStringList sources, QString destination, OrganizePeriod period, QStringList excluded,
                         int resume_index = 0, bool preview_only = false, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QStringList _sources;
    QString _destination;
    OrganizePeriod _period;
    QStringList _excluded;
    int _resume_index;
    bool _preview_only;
};

} // namespace korvane
