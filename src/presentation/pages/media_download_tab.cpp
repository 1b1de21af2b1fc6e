/*
 * Turns one analysed URL into one queued download. The analysis box's signals either store a
 * result, which fills the quality list and enables the button, or drop it, which undoes both. A
 * download joins the stored result with the picked quality and hands the request to the request
 * service; the outcome ends up in a message box or on the status line. The stored result and the
 * button's enabled state together are the gate: without both, nothing is requested.
 */
#include "presentation/pages/media_download_tab.h"

#include "app/container.h"
#include "application/services/activity_log_service.h"
#include "application/services/download_requests.h"
#include "presentation/components/message_boxes.h"
#include "presentation/pages/download_texts.h"
#include "presentation/pages/quality_list.h"
#include "presentation/pages/url_analysis_box.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

MediaDownloadTab::MediaDownloadTab(Kind kind, AppContainer& container, QWidget* parent)
    : QWidget(parent), _kind(kind), _requests(container.download_requests())
{
    const bool single = kind == Kind::SINGLE;
    auto* layout = new QVBoxLayout(this);
    _analysis =
        new UrlAnalysisBox(single ? QStringLiteral("single") : QStringLiteral("universal"),
                           single ? QStringLiteral("Paste video URL...") : QStringLiteral("Paste any supported URL..."),
                           container.activity_log(), this);
    _info = new QLabel(single ? QStringLiteral("No video analyzed yet.")
                              : QStringLiteral("Platform will be detected automatically."),
                       this);
    _info->setWordWrap(true);
    // Titles and channels are the site's text, never markup.
    _info->setTextFormat(Qt::PlainText);
    _qualities = new QualityList(single, this);
    _download = new QPushButton(QStringLiteral("Download"), this);
    _download->setObjectName(QStringLiteral("primaryButton"));
    // Stays disabled until a result with at least one quality arrives; show_result() and
    // forget_result() switch it from then on.
    _download->setEnabled(false);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("pageStatus"));
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    layout->addWidget(_analysis);
    layout->addWidget(_info);
    layout->addWidget(_qualities, 1);
    layout->addWidget(_download);
    layout->addWidget(_status);

    connect(_analysis, &UrlAnalysisBox::analyzed, this, &MediaDownloadTab::show_result);
    connect(_analysis, &UrlAnalysisBox::cleared, this, &MediaDownloadTab::forget_result);
    connect(_download, &QPushButton::clicked, this, &MediaDownloadTab::download);
    // A double click gets here even while the button is disabled, which is why download() checks
    // the button's state itself.
    connect(_qualities, &QListWidget::itemDoubleClicked, this, &MediaDownloadTab::download);
}

void MediaDownloadTab::show_result(const MediaInfo& info)
{
    _result = info;
    _qualities->set_options(info.qualities);
    _status->clear();
    const bool any = !info.qualities.isEmpty();
    _download->setEnabled(any);
    // The media text names the platform already.
    _info->setText(download_texts::media_text(info));
    if (_kind == Kind::UNIVERSAL)
        return;
    if (!any) {
        message_boxes::warning(this, QStringLiteral("No Qualities"),
                               QStringLiteral("No downloadable qualities were found for this video."));
    }
}

void MediaDownloadTab::forget_result()
{
    // Without a result the labels already show their starting texts. The status line is left
    // alone, so the last download's message survives a change of URL until the next result clears
    // it.
    if (!_result)
        return;
    _result.reset();
    _qualities->set_options({});
    _download->setEnabled(false);
    _info->setText(_kind == Kind::SINGLE ? tr("No video analyzed yet.")
                                         : tr("Platform will be detected automatically."));
}

void MediaDownloadTab::download()
{
    if (!_result || !_download->isEnabled())
        return;
    const auto quality = _qualities->take_selected();
    if (!quality)
        return;
    DownloadRequest request;
    request.item = *_result;
    request.quality = *quality;
    const DownloadRequestOutcome outcome = _requests.queue_single(request);
    // A refusal leaves the status line and the stored result as they were, so the user can press
    // Download again without a new analysis.
    if (!outcome.refusal.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, tr("FFmpeg Required"), outcome.refusal, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    const QString title = _result->title.isEmpty() ? _result->url : _result->title;
    // The two-argument arg() fills both markers in one pass, so a title such as "Top %2 hits"
    // keeps its own "%2" instead of receiving the quality label.
    _status->setText(download_texts::outcome_text(outcome, tr("\u201c%1\u201d (%2)").arg(title, quality->label)));
}

} // namespace korvane
