/*
 * Fills two tables, one of operations and one of downloads, from the history service. Both are
 * read afresh in refresh(), which runs when the page is shown, when the Refresh button is pressed
 * and after a confirmed clear, so the page keeps no copy of the entries beyond the cell texts.
 * clear_history() changes the store first and then goes through refresh() too, so what is on
 * screen always comes from a new query.
 */
#include "presentation/pages/history_page.h"

#include "app/container.h"
#include "application/services/history_service.h"
#include "domain/byte_size.h"
#include "domain/readable_text.h"
#include "presentation/components/display_names.h"
#include "presentation/components/flow_layout.h"
#include "presentation/components/message_boxes.h"
#include "presentation/pages/table_helpers.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace korvane {
namespace {

// Passed to both queries, so each table asks for at most 200 entries however long the history has
// grown.
constexpr int ROWS_SHOWN = 200;

// Seconds are dropped: 14:07:59 reads 14:07. An invalid date gives an empty text, so its cell
// stays blank.
QString date_text(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// The cast to double is exact up to 2^53 bytes, about 9 PB, so it costs no precision at realistic
// sizes.
QString size_text(std::int64_t bytes) { return format_byte_size(static_cast<double>(bytes), ByteSizeTopUnit::TB); }

} // namespace

HistoryPage::HistoryPage(AppContainer& container, QWidget* parent)
    : BasePage(QStringLiteral("History"), QStringLiteral("View completed operations and downloads"), parent)
    , _container(container)
    , _operations(make_table(this, {QStringLiteral("Date"), QStringLiteral("Type"), QStringLiteral("Title"),
                                    QStringLiteral("Summary"), QStringLiteral("Files"), QStringLiteral("Saved")}))
    , _downloads(make_table(this, {QStringLiteral("Date"), QStringLiteral("Title"), QStringLiteral("Platform"),
                                   QStringLiteral("Type"), QStringLiteral("Folder"), QStringLiteral("Size"),
                                   QStringLiteral("URL")}))
    , _clear(new QPushButton(QStringLiteral("Clear Operation History"), this))
    , _tabs(new QTabWidget(this))
{
    // Wraps rather than squeezing a text short in a narrow window.
    auto* buttons = new FlowLayout;
    auto* refresh_button = new QPushButton(QStringLiteral("Refresh"), this);
    _clear->setObjectName(QStringLiteral("dangerButton"));
    buttons->addWidget(refresh_button);
    buttons->addWidget(_clear);
    content_layout()->addLayout(buttons);

    _operations->horizontalHeader()->setStretchLastSection(true);
    // Section 1 is Title; the index must follow if the download columns are reordered.
    _downloads->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _tabs->addTab(_operations, QStringLiteral("Operations"));
    _tabs->addTab(_downloads, QStringLiteral("Downloads"));
    content_layout()->addWidget(_tabs, 1);

    connect(refresh_button, &QPushButton::clicked, this, &HistoryPage::refresh);
    connect(_clear, &QPushButton::clicked, this, &HistoryPage::clear_history);
}

void HistoryPage::showEvent(QShowEvent* event)
{
    BasePage::showEvent(event);
    refresh();
}

void HistoryPage::refresh()
{
    const auto entries = _container.history_service().list_recent(ROWS_SHOWN);
    // Going through zero rows deletes the old cell items, so nothing of an earlier, longer list
    // survives; the second call then makes the empty rows that the loop fills.
    _operations->setRowCount(0);
    _operations->setRowCount(static_cast<int>(entries.size()));
    int row = 0;
    for (const HistoryEntry& entry : entries) {
        // The texts go in by position, so their order must match the header list given to
        // make_table in the constructor.
        set_cells(_operations, row++,
                  {date_text(entry.created_at), task_type_name(entry.task_type), entry.title, entry.summary,
                   QString::number(entry.files_processed), size_text(entry.bytes_saved)});
    }

    const auto downloads = _container.history_service().list_recent_downloads(ROWS_SHOWN);
    _downloads->setRowCount(0);
    _downloads->setRowCount(static_cast<int>(downloads.size()));
    row = 0;
    for (const DownloadHistoryEntry& entry : downloads) {
        set_cells(_downloads, row++,
                  {date_text(entry.downloaded_at), entry.title, entry.platform, media_type_name(entry.media_type),
                   readable_text(entry.output_folder), size_text(entry.file_size), entry.url});
    }
    fit_columns(_operations);
    fit_columns(_downloads);
}

void HistoryPage::clear_history()
{
    const auto answer =
        message_boxes::question(this, QStringLiteral("Confirm"), QStringLiteral("Clear operation history?"),
                                QMessageBox::Yes | QMessageBox::No);
    // Anything but an explicit Yes, such as No or Escape, leaves the history as it is.
    if (answer != QMessageBox::Yes)
        return;
    _container.history_service().clear();
    refresh();
}

} // namespace korvane
