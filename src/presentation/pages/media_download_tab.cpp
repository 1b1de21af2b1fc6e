#include "presentation/pages/media_download_tab.h"

#include "app/container.h"
#include "application/services/activity_log_service.h"
#include "presentation/pages/download_enqueuer.h"
#include "presentation/pages/download_texts.h"
#include "presentation/pages/quality_list.h"
#include "presentation/pages/url_analysis_box.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

MediaDownloadTab::MediaDownloadTab(Kind kind, AppContainer& container, DownloadEnqueuer& enqueuer, QWidget* parent)
    : QWidget(parent), _kind(kind), _enqueuer(enqueuer)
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
    _qualities = new QualityList(single, this);
    _download = new QPushButton(QStringLiteral("Download"), this);
    _download->setObjectName(QStringLiteral("primaryButton"));
    _download->setEnabled(false);
    layout->addWidget(_analysis);
    layout->addWidget(_info);
    layout->addWidget(_qualities, 1);
    layout->addWidget(_download);

    connect(_analysis, &UrlAnalysisBox::analyzed, this, &MediaDownloadTab::show_result);
    connect(_download, &QPushButton::clicked, this, &MediaDownloadTab::download);
    connect(_qualities, &QListWidget::itemDoubleClicked, this, &MediaDownloadTab::download);
}

void MediaDownloadTab::show_result(const MediaInfo& info)
{
    _result = info;
    _qualities->set_options(info.qualities);
    const bool any = !info.qualities.isEmpty();
    _download->setEnabled(any);
    if (_kind == Kind::UNIVERSAL) {
        _info->setText(QStringLiteral("Platform: %1\n%2").arg(info.platform, download_texts::media_text(info)));
        return;
    }
    _info->setText(download_texts::media_text(info));
    if (!any) {
        QMessageBox::warning(this, QStringLiteral("No Qualities"),
                             QStringLiteral("No downloadable qualities were found for this video."));
    }
}

void MediaDownloadTab::download()
{
    if (!_result || !_download->isEnabled())
        return;
    const auto quality = _qualities->take_selected();
    if (!quality)
        return;
    _enqueuer.queue_single(*_result, *quality, _qualities->options());
}

} // namespace korvane
