#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

namespace korvane {

// A read-only table with the given column headers and whole-row selection, as every
// listing page shows them.
QTableWidget* make_table(QWidget* parent, const QStringList& headers);

// Writes one row of texts, left to right.
void set_cells(QTableWidget* table, int row, const QStringList& texts);

} // namespace korvane
