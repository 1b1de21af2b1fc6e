#pragma once

#include "application/runtime/base_worker.h"

#include <QString>

namespace korvane {

// Analyses one URL off the GUI thread. finished_ok carries a MediaInfo; any failure,
// the engine's absence included, arrives through finished_error. Mode "playlist" reads a
// playlist, "universal" and anything else one item. Reports no progress and does not
// pause; cancel only ends the engine's process when the program closes.
class AnalyzeDownloadWorker final : public BaseWorker {
    Q_OBJECT

public:
    explicit AnalyzeDownloadWorker(QString url, QString mode = QStringLiteral("single"), QObject* parent = nullptr);

    const QString& url() const { return _url; }
    const QString& mode() const { return _mode; }

protected:
    QVariant execute() override;

private:
    QString _url;
    QString _mode;
};

} // namespace korvane
