/*
 * Turns a typed URL into an analyzed signal without blocking the GUI. Each search starts its own
 * thread, and _current marks the newest one; both handlers compare against it before they touch a
 * widget or emit. An outcome that passes goes through finish() first, which makes the box ready
 * for another search.
 */
#include "presentation/pages/url_analysis_box.h"

#include "application/services/activity_log_service.h"
#include "presentation/components/message_boxes.h"
#include "presentation/pages/error_box.h"
#include "workers/analyze_download_worker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace korvane {

UrlAnalysisBox::UrlAnalysisBox(QString mode, const QString& placeholder, ActivityLogService& log, QWidget* parent)
    : QWidget(parent), _mode(std::move(mode)), _log(log)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    _url = new QLineEdit(this);
    _url->setPlaceholderText(placeholder);
    _search = new QPushButton(QStringLiteral("Search"), this);
    row->addWidget(_url, 1);
    row->addWidget(_search);
    layout->addLayout(row);

    _loading = new QWidget(this);
    auto* loading = new QHBoxLayout(_loading);
    loading->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QProgressBar(_loading);
    busy->setRange(0, 0);
    busy->setFixedHeight(6);
    busy->setTextVisible(false);
    auto* label = new QLabel(QStringLiteral("Searching...\nFetching video information..."), _loading);
    label->setObjectName(QStringLiteral("loadingLabel"));
    loading->addWidget(busy, 1);
    loading->addWidget(label);
    _loading->setVisible(false);
    layout->addWidget(_loading);

    connect(_search, &QPushButton::clicked, this, &UrlAnalysisBox::search);
    // Return still works while the button is disabled, so a second search can begin during a
    // running one.
    connect(_url, &QLineEdit::returnPressed, this, &UrlAnalysisBox::search);
    connect(_url, &QLineEdit::textChanged, this, &UrlAnalysisBox::cleared);
}

// A closing page must not leave an analysis to report into freed widgets.
UrlAnalysisBox::~UrlAnalysisBox()
{
    // This only asks the thread to stop and does not wait for it. The handlers have this box as
    // their context, so Qt disconnects them with it.
    if (_current)
        _current->cancel();
}

void UrlAnalysisBox::search()
{
    const QString url = _url->text().trimmed();
    // A blank field returns before the cancel below, so a running analysis goes on.
    if (url.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Validation"), QStringLiteral("Enter a URL."));
        return;
    }
    if (_current)
        _current->cancel();
    Q_EMIT cleared();
    _search->setEnabled(false);
    _loading->setVisible(true);
    // Unparented: it outlives this box when the page closes mid-analysis, and frees
    // itself once its thread has ended.
    auto* worker = new AnalyzeDownloadWorker(url, _mode);
    _current = worker;
    // run() posts its outcome before the thread ends, so the handlers get it ahead of this
    // deletion.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &BaseWorker::finished_ok, this, [this, worker](const QVariant& result) {
        // After a search for A and then B, a late result or cancel error from A finds B in
        // _current and is dropped.
        if (worker != _current)
            return;
        // Must come before the signal: a slot may start a new search, whose worker a later
        // finish() would forget.
        finish();
        Q_EMIT analyzed(result.value<MediaInfo>());
    });
    connect(worker, &BaseWorker::finished_error, this, [this, worker](const QString& message) {
        if (worker != _current)
            return;
        finish();
        _log.error(QStringLiteral("Analyze failed"), JsonMap{{"error", message.toStdString()}});
        show_outside_error_box(this, QStringLiteral("Search Error"), message);
    });
    worker->start();
}

void UrlAnalysisBox::finish()
{
    _current = nullptr;
    _search->setEnabled(true);
    _loading->setVisible(false);
}

} // namespace korvane
