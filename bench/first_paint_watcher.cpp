/*
 * Filters events until the first paint that reaches the given window or a widget inside it, then
 * leaves the last step and the quit to a later pass of the event loop.
 */
#include "first_paint_watcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

FirstPaintWatcher::FirstPaintWatcher(QWidget* window, std::function<void()> before_quit)
    : _window(window), _before_quit(std::move(before_quit))
{
}

bool FirstPaintWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (!_seen && event->type() == QEvent::Paint) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == _window) {
            // Set before the timer is queued, so further paints cannot run the last step twice.
            _seen = true;
            // Quit after this paint cycle has been delivered and flushed.
            QTimer::singleShot(0, [this] {
                if (_before_quit)
                    _before_quit();
                QCoreApplication::quit();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}
