#include "app/app.h"

#include "app/container.h"
#include "app/resource_files.h"
#include "domain/app_version.h"
#include "domain/progress_record.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/encoder_selector.h"
#include "presentation/components/message_boxes.h"
#include "presentation/main_window.h"
#include "presentation/theme.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <string_view>

namespace korvane {
namespace {

constexpr std::chrono::milliseconds ENCODER_WARM_UP_DELAY{2000};

// A user who started the program from a menu never sees stderr. On the offscreen and
// minimal platforms nobody could see or close the box either, so it is not shown there.
void show_start_failure(const QString& reason)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    // The reason quotes paths and the database's own words: plain text, never markup.
    message_boxes::critical(nullptr, QString::fromUtf8(APP_NAME) + QStringLiteral(" cannot start"), reason);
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

    // No splash screen: the main window paints about a sixth of a second after the
    // process starts, and a splash shown for a few frames before it only cost that time.

    std::unique_ptr<AppContainer> container;
    try {
        container = std::make_unique<AppContainer>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s cannot start: %s\n", APP_NAME, error.what());
        show_start_failure(QString::fromUtf8(error.what()));
        return 1;
    }

    const AppSettings settings = container->settings();
    theme::apply(settings.theme);
    MainWindow window(*container);
    theme::show_in_startup_state(window, settings.startup_behaviour);
    if (hooks.after_show)
        hooks.after_show(window);

    // The encoder detection only fills caches and the diagnostic log, and its FFmpeg
    // processes cost more CPU than the rest of start-up together: it runs in the
    // background once the window has been up a moment, never before the first paint.
    std::future<void> encoder_warm_up;
    QTimer::singleShot(ENCODER_WARM_UP_DELAY, &app, [&encoder_warm_up] {
        encoder_warm_up = std::async(std::launch::async, [] { encoder_selector::warm_encoder_cache(); });
    });
    const int exit_code = QApplication::exec();
    if (encoder_warm_up.valid())
        encoder_warm_up.wait();
    return exit_code;
}

} // namespace korvane
