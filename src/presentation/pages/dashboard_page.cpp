/*
 * Builds a grid of figures from the CARDS table and fills it from the queue and history services.
 * The constructor shows the table's initial texts, which stay until refresh() replaces them.
 * _values connects the two steps: it maps each table key to the label that shows its figure, and
 * both refresh() and card_value() look labels up there.
 */
#include "presentation/pages/dashboard_page.h"

#include "app/container.h"
#include "application/services/history_service.h"
#include "application/services/queue_service.h"
#include "domain/app_version.h"
#include "domain/byte_size.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace korvane {
namespace {

struct CardSpec {
    const char* key;
    const char* caption;
    const char* initial;
};

// The keys are repeated as literals in refresh(), which uses the label it finds without a null
// check. A key renamed or removed here must change there as well.
constexpr std::array<CardSpec, 3> CARDS{{
    {"tasks", "Active Tasks", "0"},
    {"history", "Completed Jobs", "0"},
    {"saved", "Total Space Saved", "0 B"},
}};

// Passed to list_recent() as its limit. The card shows the size of the list that comes back, not a
// separate count.
constexpr int COMPLETED_JOBS_LIMIT = 1000;
constexpr int CARD_COLUMNS = 2;

QString welcome_text()
{
    return QStringLiteral("Welcome to ") + QString::fromUtf8(APP_NAME) + QStringLiteral(" v")
           + QString::fromUtf8(APP_VERSION);
}

} // namespace

DashboardPage::DashboardPage(AppContainer& container, QWidget* parent)
    : BasePage(QStringLiteral("Dashboard"), welcome_text(), parent), _container(container)
{
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    for (std::size_t n = 0; n < CARDS.size(); ++n) {
        auto* card = new QWidget(this);
        card->setObjectName(QStringLiteral("statCard"));
        card->setAttribute(Qt::WA_StyledBackground, true);
        auto* layout = new QVBoxLayout(card);
        auto* value = new QLabel(QString::fromUtf8(CARDS.at(n).initial), card);
        value->setObjectName(QStringLiteral("statValue"));
        auto* caption = new QLabel(QString::fromUtf8(CARDS.at(n).caption), card);
        caption->setObjectName(QStringLiteral("statLabel"));
        layout->addWidget(value);
        layout->addWidget(caption);
        // Two to a row; a last card alone takes the whole row, so no cell stays empty.
        const int row = static_cast<int>(n / CARD_COLUMNS);
        // With three cards, indexes 0 and 1 fill row 0, and index 2 lands in row 1, column 0. As
        // it is also the last, it spans both columns. With a fourth card, index 2 would no longer
        // be last and would take one cell.
        const int column = static_cast<int>(n % CARD_COLUMNS);
        const bool alone = column == 0 && n + 1 == CARDS.size();
        grid->addWidget(card, row, column, 1, alone ? CARD_COLUMNS : 1);
        // The map only refers to the label; its card owns it.
        _values.insert(QString::fromUtf8(CARDS.at(n).key), value);
    }
    content_layout()->addLayout(grid);

    auto* quick_start = new QGroupBox(QStringLiteral("Quick Start"), this);
    quick_start->setObjectName(QStringLiteral("quickStartBox"));
    auto* quick_layout = new QVBoxLayout(quick_start);
    const QString bullet = QStringLiteral("\u2022 ");
    auto* tips = new QLabel(
        QStringList{
            bullet + QStringLiteral("Use Image Organizer to sort photos by date"),
            bullet + QStringLiteral("Find and remove duplicate files to free up space"),
            bullet + QStringLiteral("Detect and move small images below a resolution threshold"),
            bullet + QStringLiteral("Organize files by category (Word, Excel, etc.)"),
            bullet + QStringLiteral("Clean system temp files and caches"),
        }
            .join(QLatin1Char('\n')),
        quick_start);
    // The narrowest window leaves the box about three hundred pixels.
    tips->setWordWrap(true);
    quick_layout->addWidget(tips);
    content_layout()->addWidget(quick_start);
    content_layout()->addStretch(1);
}

void DashboardPage::refresh()
{
    // All three figures are fetched before any label changes. The first is the size of the whole
    // queue as returned, with no filter on an entry's state.
    const auto active = _container.queue_service().get_queue().size();
    const auto completed = _container.history_service().list_recent(COMPLETED_JOBS_LIMIT).size();
    const auto saved = _container.history_service().total_bytes_saved();
    _values.value(QStringLiteral("tasks"))->setText(QString::number(active));
    _values.value(QStringLiteral("history"))->setText(QString::number(completed));
    // Sizes are formatted with petabytes as the largest unit.
    _values.value(QStringLiteral("saved"))->setText(format_byte_size(static_cast<double>(saved), ByteSizeTopUnit::PB));
}

QString DashboardPage::card_value(const QString& key) const
{
    // value() gives a null pointer for an unknown key, which becomes an empty string. For a known
    // one the result is the text on display, such as "0 B", not the raw number.
    const QLabel* label = _values.value(key);
    return label != nullptr ? label->text() : QString();
}

} // namespace korvane
