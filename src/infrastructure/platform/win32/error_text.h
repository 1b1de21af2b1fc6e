#pragma once

#include <string>

namespace korvane::win32 {

// The system's own sentence for a Win32 error code, without the trailing line break;
// "Error N" when the system has none.
std::wstring error_text(unsigned long code);

} // namespace korvane::win32
