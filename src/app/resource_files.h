#pragma once

#include <QIcon>
#include <QString>

namespace korvane {

// The window icon from logo.svg (or logo.ico) beside the program; an empty icon when
// neither is there.
QIcon load_app_icon();

// The application style sheet from dark_theme.qss beside the program, read as UTF-8;
// empty when the file is missing or empty.
QString load_style_sheet();

} // namespace korvane
