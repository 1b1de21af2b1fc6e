#pragma once

#include <QIcon>
#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace korvane {

// The colour the drawings are stored in; icon() swaps it for the colour asked for.
inline const QLatin1String DEFAULT_ICON_COLOR{"#c8d0e0"};
// The sidebar tints the current entry with the accent and dims the others.
inline const QLatin1String ACTIVE_ICON_COLOR{"#ff8fa3"};
inline const QLatin1String INACTIVE_ICON_COLOR{"#9aa3bf"};

// The navigation icon of that name, rendered at size × size pixels in the given colour.
// A name outside the set gets the "about" drawing. Icons are cached for the life of the
// process by name, size and colour, so the sidebar can ask for all of them on every
// navigation. Called on the GUI thread only (the cache is not locked and QPixmap needs it).
QIcon icon(const QString& name, int size = 20, const QString& color = QString(DEFAULT_ICON_COLOR));

// The SVG document of that name in the stored colour; "about" for an unknown name.
QString icon_svg(const QString& name);

// Every name of the set, in a fixed order.
QStringList icon_names();

} // namespace korvane
