#include "infrastructure/filesystem/drives.h"

#include "infrastructure/platform/platform.h"

namespace korvane {

QStringList get_available_drives() { return platform::drive_roots(); }

} // namespace korvane
