/*
 * Sets up and fills item tables: a page makes an empty one, adds the rows itself, writes their
 * texts and sizes the columns last.
 */
#include "presentation/pages/table_helpers.h"

#include "domain/readable_text.h"

#include <QHeaderView>
#include <QTableWidget>

namespace korvane {

QTableWidget* make_table(QWidget* parent, const QStringList& headers)
{
    auto* table = new QTableWidget(0, headers.size(), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    return table;
}

void fit_columns(QTableWidget* table)
{
    constexpr int MAX_COLUMN_WIDTH = 240;
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < table->columnCount(); ++column) {
        // The header reports no Stretch mode for a last column widened by stretchLastSection, so
        // that case is tested apart.
        const bool stretches = header->sectionResizeMode(column) == QHeaderView::Stretch
                               || (header->stretchLastSection() && column == table->columnCount() - 1);
        if (stretches)
            continue;
        table->resizeColumnToContents(column);
        // Content 600 pixels wide ends at 240, while 120 stays 120.
        if (table->columnWidth(column) > MAX_COLUMN_WIDTH)
            table->setColumnWidth(column, MAX_COLUMN_WIDTH);
    }
}

// The row must already exist, since make_table starts with none. The table owns the new items;
// columns past the last text keep theirs.
void set_cells(QTableWidget* table, int row, const QStringList& texts)
{
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(readable_text(texts.at(column))));
}

} // namespace korvane
