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

// After the rows are in: every column but the stretching one takes the width of its
// content (headers included), up to a cap so one long path cannot push the rest away.
void fit_columns(QTableWidget* table);

} // namespace korvane
