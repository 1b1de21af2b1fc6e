#pragma once

#include <functional>

namespace korvane {

class MainWindow;

// Points where a caller other than the program itself (the start-up benchmark) may look
// in; the program passes none.
struct StartupHooks {
    std::function<void(MainWindow&)> after_show;
};

// Start-up: the Qt application, its look, the container over the database and the main
// window, then the encoder warm-up in the background; returns the event loop's exit code.
int run(int argc, char** argv, const StartupHooks& hooks = {});

} // namespace korvane
