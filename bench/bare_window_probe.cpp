// The yardstick of bench/startup: a bare Qt main window with one label, started the way
// the program starts (same platform plugin, same environment), that quits once it has
// painted. Whatever the program spends beyond this is ours.
#include "first_paint_watcher.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    // As the program does: a widget window that never draws with OpenGL.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Korvane Toolkit"), &window));
    window.resize(1280, 800);
    app.installEventFilter(new FirstPaintWatcher(&window, nullptr));
    window.show();
    return QApplication::exec();
}
