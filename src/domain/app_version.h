#pragma once

// The version record compiled into the program.
namespace korvane {

inline constexpr const char* APP_NAME = "Korvane Toolkit";
inline constexpr const char* APP_VERSION = "1.0.2";
inline constexpr const char* COMPANY_NAME = "Korvane Software";
inline constexpr const char* RIGHTS_NOTICE = "\xC2\xA9 2026 Korvane Software. All rights reserved.";
inline constexpr const char* WEBSITE_URL = "https://korvane.example";
inline constexpr const char* CONTACT_EMAIL = "support@korvane.example";
inline constexpr const char* UPDATE_API_BASE = "https://updates.korvane.example";
inline constexpr const char* UPDATE_API_URL = "https://updates.korvane.example/api/latest-update/";

} // namespace korvane
