#include "presentation/components/fitted_scroll_area.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace korvane {

FittedScrollArea::FittedScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setWidget(content);
    // A label or a hidden group inside may change the content's height at any time.
    content->installEventFilter(this);
}

int FittedScrollArea::content_height() const
{
    const QWidget* content = widget();
    if (content == nullptr)
        return 0;
    const int width = viewport()->width();
    const int for_width = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
    return std::max(for_width, content->minimumSizeHint().height());
}

QSize FittedScrollArea::sizeHint() const
{
    const QSize base = QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return {base.width(), content_height() + frame};
}

QSize FittedScrollArea::minimumSizeHint() const
{
    // One line of content and the scroll bar's arrows: less would look like a glitch.
    const QSize base = QScrollArea::minimumSizeHint();
    return {base.width(), std::min(content_height(), 3 * fontMetrics().height()) + 2 * frameWidth()};
}

void FittedScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // A new width re-flows the content, so the height it asks for changes with it.
    if (event->size().width() != _last_width) {
        _last_width = event->size().width();
        updateGeometry();
    }
}

bool FittedScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace korvane
