#pragma once

#include <QObject>

#include <functional>

class QEvent;
class QWidget;

// Quits the application once a window has finished its first paint, after running a
// last step (the start-up probes print their figures there).
class FirstPaintWatcher final : public QObject {
public:
    FirstPaintWatcher(QWidget* window, std::function<void()> before_quit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _window;
    std::function<void()> _before_quit;
    bool _seen = false;
};
