/*
 * Turns two build-supplied macros into linkable constants, and stops compilation when either macro
 * is undefined.
 */
#include "domain/app_version.h"

#if !defined(KORVANE_VERSION) || !defined(KORVANE_UPDATE_API_URL)
#error "KORVANE_VERSION and KORVANE_UPDATE_API_URL come from the build (src/CMakeLists.txt)"
#endif

namespace korvane {

const char* const APP_VERSION = KORVANE_VERSION;
const char* const UPDATE_API_URL = KORVANE_UPDATE_API_URL;

} // namespace korvane
