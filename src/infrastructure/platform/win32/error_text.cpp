/*
 * Looks up Windows's message for an error code, trims its end and falls back to the bare number.
 */
#include "infrastructure/platform/win32/error_text.h"

#include "infrastructure/platform/win32/windows_api.h"

#include <array>

namespace korvane::win32 {

std::wstring error_text(unsigned long code)
{
    std::array<wchar_t, 512> buffer{};
    // System messages may hold inserts such as %1; no values are supplied here, so they must stay
    // as text.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    std::wstring text(buffer.data(), length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return L"Error " + std::to_wstring(code);
    return text;
}

} // namespace korvane::win32
