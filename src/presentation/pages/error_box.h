#pragma once

#include <QString>

class QWidget;

namespace korvane {

// The box a page shows when its run failed: titled "Error", its text readable even when
// it names a file whose name is not UTF-8.
void show_error_box(QWidget* parent, const QString& message);

// A critical box whose text comes from outside (an engine's error, a site's title): shown
// as plain text, never read as markup, and readable whatever its bytes.
void show_outside_error_box(QWidget* parent, const QString& title, const QString& text);

} // namespace korvane
