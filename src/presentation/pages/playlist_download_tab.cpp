/*
 * Shows an analysed playlist as a table of ticked rows and hands the ticked ones to the download
 * requests service. The analysis box drives it: a result fills the table and the quality list, and
 * its cleared signal empties both again. The held result, the table rows and the flags passed on
 * share one order, so row 3 stands for entry 3 throughout. Download reads the ticks from the table
 * at the moment of the click; they are not stored anywhere else.
 */
#include "presentation/pages/playlist_download_tab.h"

#include "app/container.h"
#include "application/services/activity_log_service.h"
#include "application/services/download_requests.h"
#include "presentation/pages/download_texts.h"
#include "presentation/pages/quality_list.h"
#include "presentation/pages/url_analysis_box.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korvane {

PlaylistDownloadTab::PlaylistDownloadTab(AppContainer& container, QWidget* parent)
    : QWidget(parent), _requests(container.download_requests())
{
    auto* layout = new QVBoxLayout(this);
    _analysis = new UrlAnalysisBox(QStringLiteral("playlist"), QStringLiteral("Paste playlist URL..."),
                                   container.activity_log(), this);
    _info = new QLabel(QStringLiteral("No playlist analyzed yet."), this);
    _info->setWordWrap(true);
    // Titles and channels are the site's text, never markup.
    _info->setTextFormat(Qt::PlainText);

    auto* selection = new QHBoxLayout;
    _select_all = new QPushButton(QStringLiteral("Select All"), this);
    _unselect_all = new QPushButton(QStringLiteral("Unselect All"), this);
    _invert = new QPushButton(QStringLiteral("Invert Selection"), this);
    selection->addWidget(_select_all);
    selection->addWidget(_unselect_all);
    selection->addWidget(_invert);
    selection->addStretch(1);

    _entries = new QTableWidget(0, 3, this);
    _entries->setHorizontalHeaderLabels({QString(), QStringLiteral("Title"), QStringLiteral("Duration")});
    _entries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _entries->setSelectionBehavior(QAbstractItemView::SelectRows);
    _entries->verticalHeader()->setVisible(false);
    _entries->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _entries->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _entries->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    _qualities = new QualityList(true, this);
    _download = new QPushButton(QStringLiteral("Download Selected"), this);
    _download->setObjectName(QStringLiteral("primaryButton"));
    // Stays off until show_result has both entries and qualities to offer.
    _download->setEnabled(false);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("pageStatus"));
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);

    layout->addWidget(_analysis);
    layout->addWidget(_info);
    layout->addLayout(selection);
    layout->addWidget(_entries, 3);
    layout->addWidget(_qualities, 1);
    layout->addWidget(_download);
    layout->addWidget(_status);

    connect(_analysis, &UrlAnalysisBox::analyzed, this, &PlaylistDownloadTab::show_result);
    connect(_analysis, &UrlAnalysisBox::cleared, this, &PlaylistDownloadTab::forget_result);
    connect(_download, &QPushButton::clicked, this, &PlaylistDownloadTab::download);
    connect(_select_all, &QPushButton::clicked, this, [this] { tick_rows([](bool) { return true; }); });
    connect(_unselect_all, &QPushButton::clicked, this, [this] { tick_rows([](bool) { return false; }); });
    connect(_invert, &QPushButton::clicked, this, [this] { tick_rows([](bool ticked) { return !ticked; }); });
}

// A template, so the three buttons can pass plain lambdas; it is used in this source file alone,
// which is why its body can stand here. It relies on show_result having put an item in column 0 of
// every row.
template <typename Next>
void PlaylistDownloadTab::tick_rows(Next next)
{
    for (int row = 0; row < _entries->rowCount(); ++row) {
        QTableWidgetItem* box = _entries->item(row, 0);
        box->setCheckState(next(box->checkState() == Qt::Checked) ? Qt::Checked : Qt::Unchecked);
    }
}

void PlaylistDownloadTab::show_result(const MediaInfo& info)
{
    _result = info;
    _status->clear();
    _qualities->set_options(info.qualities);
    _info->setText(QStringLiteral("Playlist: %1\nVideos: %2\nEstimated size: %3")
                       .arg(info.playlist_title)
                       .arg(info.entries.size())
                       .arg(download_texts::byte_text(info.estimated_size)));
    // Going through zero drops the items of the previous playlist, so no old tick or title is left
    // in a row that is used again.
    _entries->setRowCount(0);
    _entries->setRowCount(static_cast<int>(info.entries.size()));
    for (int row = 0; row < info.entries.size(); ++row) {
        const MediaInfo& entry = info.entries.at(row);
        auto* box = new QTableWidgetItem;
        // Without the selectable and editable flags the cell is a tick box and nothing more.
        box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        box->setCheckState(Qt::Checked);
        _entries->setItem(row, 0, box);
        _entries->setItem(row, 1, new QTableWidgetItem(entry.title));
        _entries->setItem(row, 2, new QTableWidgetItem(download_texts::duration_text(entry.duration)));
    }
    // Both are needed: with entries but no quality there would be nothing to pass to the queue,
    // and the reverse holds too.
    _download->setEnabled(!info.entries.isEmpty() && !info.qualities.isEmpty());
}

void PlaylistDownloadTab::download()
{
    // Guards the dereference of the result below.
    if (!_result || !_download->isEnabled())
        return;
    // This may itself pick a row when none is current, so the list then shows the quality that is
    // really used.
    const auto quality = _qualities->take_selected();
    if (!quality)
        return;
    // One flag per row, unticked rows included, because the position is what links a flag to its
    // entry: ticks on rows 0 and 2 of three give true, false, true.
    QVector<bool> ticked;
    for (int row = 0; row < _entries->rowCount(); ++row)
        ticked.append(_entries->item(row, 0)->checkState() == Qt::Checked);
    if (!ticked.contains(true)) {
        _status->setText(tr("Tick the videos to download."));
        return;
    }
    const DownloadRequestOutcome outcome = _requests.queue_playlist(*_result, ticked, *quality);
    // A refusal ends the attempt here; the ticks and the result stay, so the user can press
    // Download again.
    if (!outcome.refusal.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, tr("FFmpeg Required"), outcome.refusal, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    _status->setText(download_texts::outcome_text(outcome, QString()));
}

void PlaylistDownloadTab::forget_result()
{
    // With no result held, the table and list have nothing to drop.
    if (!_result)
        return;
    _result.reset();
    // An empty list also disables the quality widget and makes take_selected return none.
    _qualities->set_options({});
    _entries->setRowCount(0);
    _download->setEnabled(false);
    _info->setText(tr("No playlist analyzed yet."));
}

} // namespace korvane
