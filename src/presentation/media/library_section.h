#pragma once

#include <QString>

namespace korvane {

// The three sections of the Media Library page, in the order of their buttons and panels.
enum class LibrarySection { WATCH = 0, ONLINE = 1, OFFLINE = 2 };

} // namespace korvane
