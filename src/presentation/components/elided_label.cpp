/*
 * Keeps the full text apart from the shown one and cuts it anew when the text or the size changes,
 * so widening the label brings hidden letters back.
 */
#include "presentation/components/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace korvane {

namespace {

// Wide enough for a few letters and the ellipsis either side.
constexpr int SMALLEST_WIDTH = 60;

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::set_full_text(const QString& text)
{
    _full_text = text;
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const { return {SMALLEST_WIDTH, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const
{
    // Measures the full text, not the cut one: with no margins, a 300 pixel text asks for 300 even
    // while shown in 120.
    const int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin();
    return {fontMetrics().horizontalAdvance(_full_text) + margins, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Margins can exceed a narrow label: width 4 with margin 3 gives -2, which is raised to 0
    // below.
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(_full_text, Qt::ElideMiddle, std::max(room, 0));
    setText(shown);
    setToolTip(shown == _full_text ? QString() : _full_text);
}

} // namespace korvane
