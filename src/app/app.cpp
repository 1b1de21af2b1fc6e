#include "app/app.h"

#include "app/container.h"
#include "app/resource_files.h"
#include "domain/app_version.h"
#include "domain/progress_record.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/encoder_selector.h"
#include "presentation/main_window.h"
#include "presentation/theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QSplashScreen>

#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <string_view>

namespace korvane {
namespace {

std::unique_ptr<QSplashScreen> show_splash(const QIcon& icon)
{
    QPixmap picture(420, 220);
    picture.fill(QColor(0x15, 0x1a, 0x2e));
    QPainter painter(&picture);
    if (!icon.isNull())
        icon.paint(&painter, QRect(32, 62, 96, 96));
    painter.setPen(QColor(0xe6, 0xe9, 0xf2));
    QFont title = painter.font();
    title.setPointSize(20);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(148, 70, 260, 40), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(APP_NAME));
    QFont subtitle = painter.font();
    subtitle.setPointSize(10);
    subtitle.setBold(false);
    painter.setFont(subtitle);
    painter.setPen(QColor(0x9a, 0xa3, 0xbf));
    painter.drawText(QRect(148, 112, 260, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Professional Suite  \xC2\xB7  v") + QString::fromUtf8(APP_VERSION));
    painter.end();
    auto splash = std::make_unique<QSplashScreen>(picture);
    splash->show();
    QCoreApplication::processEvents();
    return splash;
}

// A user who started the program from a menu never sees stderr. On the offscreen and
// minimal platforms nobody could see or close the box either, so it is not shown there.
void show_start_failure(const QString& reason)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox::critical(nullptr, QString::fromUtf8(APP_NAME) + QStringLiteral(" cannot start"), reason);
}

} // namespace

int run(int argc, char** argv, const StartupHooks& hooks)
{
    qRegisterMetaType<ProgressRecord>();

    // Answered before any window system is needed, so scripts and packagers can ask.
    for (int n = 1; n < argc; ++n) {
        if (std::string_view(argv[n]) == "--version") {
            std::printf("%s %s\n", APP_NAME, APP_VERSION);
            return 0;
        }
    }

    // A widget program that never draws with OpenGL: without this, Qt's X11 plugin loads
    // the GL stack (on a software renderer, all of LLVM) before the first window. Other
    // platforms ignore the variable, and a user's own setting wins.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(APP_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(APP_VERSION));
    const QIcon app_icon = load_app_icon();
    QApplication::setWindowIcon(app_icon);
    theme::install_style();
    if (const QString style_sheet = load_style_sheet(); !style_sheet.isEmpty())
        app.setStyleSheet(style_sheet);

    auto splash = show_splash(app_icon);

    // FFmpeg's probes are child processes that need nothing from the database, so they
    // run while the database opens and the window is built; the window is shown only
    // after they have finished, as if they had run in between.
    auto encoder_warm_up = std::async(std::launch::async, [] { encoder_selector::warm_encoder_cache(); });

    std::unique_ptr<AppContainer> container;
    try {
        container = std::make_unique<AppContainer>();
    } catch (const std::exception& error) {
        encoder_warm_up.wait();
        std::fprintf(stderr, "%s cannot start: %s\n", APP_NAME, error.what());
        splash->close();
        splash.reset();
        show_start_failure(QString::fromUtf8(error.what()));
        return 1;
    }

    const AppSettings settings = container->settings();
    theme::apply(settings.theme);
    MainWindow window(*container);
    encoder_warm_up.wait();
    // close(), not finish(): finish() waits up to a second for a window that is not
    // shown yet, and the splash must be gone before the window appears.
    splash->close();
    splash.reset();
    theme::show_in_startup_state(window, settings.startup_behaviour);
    if (hooks.after_show)
        hooks.after_show(window);
    return app.exec();
}

} // namespace korvane
