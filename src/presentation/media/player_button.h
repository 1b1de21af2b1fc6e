#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

namespace korvane {

// A round transport button that shows a drawing of the icon set instead of a glyph, in the
// colours the theme's style sheet gives it (`qproperty-iconColor`, and
// `qproperty-checkedIconColor` for a checkable button that is on), so both themes and a
// change of theme colour it without the bar knowing which theme is on.
class PlayerButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerButton)
    Q_PROPERTY(QColor iconColor READ icon_color WRITE set_icon_color)
    Q_PROPERTY(QColor checkedIconColor READ checked_icon_color WRITE set_checked_icon_color)

public:
    PlayerButton(const QString& icon_name, int icon_size, QWidget* parent = nullptr);

    const QString& icon_name() const { return _icon_name; }
    void set_icon_name(const QString& name);
    QColor icon_color() const { return _color; }
    void set_icon_color(const QColor& color);
    QColor checked_icon_color() const { return _checked_color; }
    void set_checked_icon_color(const QColor& color);

private:
    void _render();

    QString _icon_name;
    int _icon_size = 18;
    QColor _color;
    QColor _checked_color;
};

} // namespace korvane
