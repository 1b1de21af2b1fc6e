// Starts the program exactly as main() does, and quits as soon as the main window has
// finished its first paint. Prints the milliseconds from process start to that paint.
#include "app/app.h"
#include "first_paint_watcher.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/platform/platform.h"
#include "presentation/main_window.h"

#include <QApplication>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <time.h>
#include <unistd.h>

namespace {

// Milliseconds since this process was started, from the kernel's own start time.
double ms_since_process_start()
{
    std::ifstream stat_file("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 22; ++index)
        fields >> field;
    const double start_seconds = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - start_seconds) * 1000.0;
}

// Whether libVLC is in this process's memory: playback loads it on first use only.
bool libvlc_mapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libvlc") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    korvane::app_paths::set_base_dir(korvane::platform::executable_dir());
    korvane::StartupHooks hooks;
    hooks.after_show = [](korvane::MainWindow& window) {
        qApp->installEventFilter(new FirstPaintWatcher(&window, [] {
            std::printf("first_paint_ms %.1f\n", ms_since_process_start());
            std::printf("libvlc_loaded %d\n", libvlc_mapped() ? 1 : 0);
            std::fflush(stdout);
        }));
    };
    return korvane::run(argc, argv, hooks);
}
