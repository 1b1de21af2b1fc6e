#pragma once

namespace korvane {

// Start-up: the Qt application, its look, the container over the database, the encoder
// warm-up and the main window; returns the event loop's exit code.
int run(int argc, char** argv);

} // namespace korvane
