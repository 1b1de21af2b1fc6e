/*
 * Passes both root lists straight through from the platform layer, keeping no copy.
 */
#include "infrastructure/filesystem/drives.h"

#include "infrastructure/platform/platform.h"

namespace korvane {

QStringList get_available_drives() { return platform::drive_roots(); }

QStringList get_whole_computer_roots() { return platform::whole_computer_roots(); }

} // namespace korvane
