#pragma once

#include "domain/entities/media_info.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace korvane {

class AnalyzeDownloadWorker;
class ActivityLogService;

// One tab's URL field, its "Search" button and the loading row shown while the URL is
// analysed. A new search cancels the one still running (its yt-dlp ends), so only the
// newest result reaches the tab; every worker lives until its thread has ended.
// GUI thread only.
class UrlAnalysisBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UrlAnalysisBox)

public:
    // `mode` is the analysis mode: "single", "playlist" or "universal".
    UrlAnalysisBox(QString mode, const QString& placeholder, ActivityLogService& log, QWidget* parent = nullptr);
    ~UrlAnalysisBox() override;

    QLineEdit* url_field() const { return _url; }
    QPushButton* search_button() const { return _search; }
    QWidget* loading_row() const { return _loading; }
    bool is_analyzing() const { return !_current.isNull(); }

    void search();

Q_SIGNALS:
    void analyzed(const korvane::MediaInfo& info);
    // What the tab shows no longer belongs to the URL in the field: the URL was edited, or
    // a new analysis began (and may fail).
    void cleared();

private:
    void finish();

    QString _mode;
    ActivityLogService& _log;
    QLineEdit* _url = nullptr;
    QPushButton* _search = nullptr;
    QWidget* _loading = nullptr;
    // The newest analysis; older ones are cancelled and their reports dropped.
    QPointer<AnalyzeDownloadWorker> _current;
};

} // namespace korvane
