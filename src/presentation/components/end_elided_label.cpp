/*
 * Cuts a label's text at paint time to the width it has right then, so text() stays whole and a
 * resize needs no recomputing of stored text.
 */
#include "presentation/components/end_elided_label.h"

#include <QPainter>
#include <QStyle>

namespace korvane {

EndElidedLabel::EndElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // It shows titles and names from outside: never read as markup.
    setTextFormat(Qt::PlainText);
}

// Zero width lets a layout squeeze the label below its text's width; the height stays QLabel's
// own.
QSize EndElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void EndElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace korvane
