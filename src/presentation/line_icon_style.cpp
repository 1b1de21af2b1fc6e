#include "presentation/line_icon_style.h"

#include "presentation/icons/nav_icons.h"

#include <QIcon>

namespace korvane {
namespace {

// Each message kind keeps the colour people read it by; the same in both themes, since
// the box's background is a card colour dark or light enough for all four.
struct MessageIcon {
    QStyle::StandardPixmap standard;
    const char* name;
    const char* colour;
};

constexpr MessageIcon MESSAGE_ICONS[] = {
    {QStyle::SP_MessageBoxInformation, "message_information", "#5b9cff"},
    {QStyle::SP_MessageBoxWarning, "message_warning", "#f5a524"},
    {QStyle::SP_MessageBoxCritical, "message_critical", "#e5484d"},
    {QStyle::SP_MessageBoxQuestion, "message_question", "#ff5c7a"},
};

} // namespace

LineIconStyle::LineIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon LineIconStyle::standardIcon(StandardPixmap standard_icon, const QStyleOption* option, const QWidget* widget) const
{
    for (const MessageIcon& message : MESSAGE_ICONS) {
        if (message.standard == standard_icon) {
            const int size = pixelMetric(PM_MessageBoxIconSize, option, widget);
            return icon(QLatin1String(message.name), size, QLatin1String(message.colour));
        }
    }
    return QProxyStyle::standardIcon(standard_icon, option, widget);
}

int LineIconStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returned) const
{
    // A click on a slider's groove puts the handle where the click is, as a seek bar does,
    // instead of stepping a page toward it.
    if (hint == SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

} // namespace korvane
