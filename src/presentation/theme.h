#pragma once

#include "domain/settings_enums.h"

#include <QString>

class QWidget;

namespace korvane::theme {

// The style sheet file of a theme beside the program: dark_theme.qss or light_theme.qss.
// Both style the same object names and properties.
QString style_sheet_file(Theme theme);

// The theme's style sheet as UTF-8 text; empty when its file is missing. The sheet names
// its image files (the check mark) as "@RESOURCES@/name"; they are given here the folder
// that holds the sheet, since a style sheet's relative url follows the working folder.
QString load_style_sheet(Theme theme);

// The application's style: Fusion, with the program's line icons in message boxes.
void install_style();

// Makes the theme the application's look at once. A missing file leaves the plain Fusion
// style rather than the other theme's colours.
void apply(Theme theme);

// Shows a top-level window normal, minimised or maximised, as the user chose.
void show_in_startup_state(QWidget& window, StartupBehaviour behaviour);

} // namespace korvane::theme
