#pragma once

#include <QStringList>

namespace korvane {

// The drive roots as the system lists them now ("C:\" style roots in letter order on
// Windows, "/" elsewhere). Not cached: a drive attached since the last call is included.
QStringList get_available_drives();

} // namespace korvane
