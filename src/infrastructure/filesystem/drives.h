#pragma once

#include <QStringList>

namespace korvane {

// The drive roots as the system lists them now ("C:\" style roots in letter order on
// Windows, "/" elsewhere). Not cached: a drive attached since the last call is included.
QStringList get_available_drives();

// What "Entire Computer" scans: the drives on Windows; on Linux the folders under "/"
// without the system's own folders and pseudo file systems. Not cached.
QStringList get_whole_computer_roots();

} // namespace korvane
