/*
 * Draws the button's picture in two colours, one for the off state and one for the checked state.
 * The constructor and the setters store their value first and then render both pictures again, so
 * the icon on the button matches the stored name and colours.
 */
#include "presentation/media/player_button.h"

#include "presentation/icons/nav_icons.h"

#include <QIcon>

namespace korvane {

PlayerButton::PlayerButton(const QString& icon_name, int icon_size, QWidget* parent)
    : QPushButton(parent)
    , _icon_name(icon_name)
    , _icon_size(icon_size)
    , _color(QString(DEFAULT_ICON_COLOR))
    , _checked_color(QString(ACTIVE_ICON_COLOR))
{
    setIconSize(QSize(icon_size, icon_size));
    _render();
}

void PlayerButton::set_icon_name(const QString& name)
{
    // Setting the same name again costs nothing: the two pixmaps are not rebuilt.
    if (name == _icon_name)
        return;
    _icon_name = name;
    _render();
}

void PlayerButton::set_icon_color(const QColor& color)
{
    if (color == _color)
        return;
    _color = color;
    _render();
}

void PlayerButton::set_checked_icon_color(const QColor& color)
{
    if (color == _checked_color)
        return;
    _checked_color = color;
    _render();
}

void PlayerButton::_render()
{
    // The On state is what a checked button draws; a plain button never asks for it.
    QIcon both;
    // Both pictures sit in one icon, so toggling the button swaps them without another render.
    both.addPixmap(korvane::icon(_icon_name, _icon_size, _color.name()).pixmap(_icon_size), QIcon::Normal, QIcon::Off);
    both.addPixmap(korvane::icon(_icon_name, _icon_size, _checked_color.name()).pixmap(_icon_size), QIcon::Normal,
                   QIcon::On);
    setIcon(both);
}

} // namespace korvane
