#pragma once

#include <QString>

class QWidget;

namespace korvane {

// The box a page shows when its run failed: titled "Error", its text readable even when
// it names a file whose name is not UTF-8.
void show_error_box(QWidget* parent, const QString& message);

} // namespace korvane
