#pragma once

// The version record compiled into the program. The version is the build's project
// version and the update endpoint a build setting, both handed in by CMake to
// app_version.cpp alone, so that one number names a release everywhere, packagers can
// point the check elsewhere, and changing either rebuilds one file.

namespace korvane {

inline constexpr const char* APP_NAME = "Korvane Toolkit";
extern const char* const APP_VERSION;
inline constexpr const char* COMPANY_NAME = "Korvane Software";
inline constexpr const char* RIGHTS_NOTICE = "\xC2\xA9 2026 Korvane Software. All rights reserved.";
inline constexpr const char* WEBSITE_URL = "https://korvane.example";
inline constexpr const char* CONTACT_EMAIL = "support@korvane.example";
inline constexpr const char* FACEBOOK_URL = "https://www.facebook.com/korvane.example";
inline constexpr const char* GITHUB_URL = "https://github.com/korvane-example";
inline constexpr const char* INSTAGRAM_URL = "https://www.instagram.com/korvane.example";
// The full endpoint of the update check; the environment variable KORVANE_UPDATE_URL
// overrides it at run time (see infrastructure/updates/update_endpoint.h).
extern const char* const UPDATE_API_URL;

} // namespace korvane
