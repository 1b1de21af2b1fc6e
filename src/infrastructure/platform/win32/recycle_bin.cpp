#include "infrastructure/platform/win32/recycle_bin.h"

#include "infrastructure/platform/win32/error_text.h"
#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/windows_api.h"

#include <objbase.h>
#include <shellapi.h>

#include <array>
#include <cstdio>

namespace korvane::win32 {
namespace {

// The shell's delete answers with its own codes above the Win32 range for some failures;
// those have no system sentence.
constexpr int LAST_SHARED_ERROR_CODE = 0x70;

// The shell wants COM on the calling thread. A thread that already chose the other
// apartment model keeps it; the shell copes with either.
class ComScope final {
public:
    ComScope() : _result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope()
    {
        if (SUCCEEDED(_result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT _result;
};

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(extended_length_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring shell_code_text(int code)
{
    if (code <= LAST_SHARED_ERROR_CODE)
        return error_text(static_cast<unsigned long>(code));
    std::array<wchar_t, 16> hex{};
    std::swprintf(hex.data(), hex.size(), L"0x%X", static_cast<unsigned int>(code));
    return std::wstring(L"The shell refused the move to the recycle bin (code ") + hex.data() + L")";
}

} // namespace

std::wstring move_to_recycle_bin(const std::wstring& path)
{
    // The shell takes neither the extended-length form nor a relative path (it resolves
    // those against a current folder that any thread may change).
    std::wstring full = without_extended_prefix(extended_length_path(path));
    // A folder named with a trailing backslash is the same folder to us, not to the shell.
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    if (!exists(full))
        return error_text(GetLastError()) + L": " + full;
    if (full.size() >= MAX_PATH)
        return L"The recycle bin takes no path longer than " + std::to_wstring(MAX_PATH - 1) + L" characters: " + full;

    const ComScope com;
    // The list of sources ends with an empty name: two null characters in a row.
    const std::wstring sources = full + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = sources.c_str();
    // FOF_ALLOWUNDO sends the item to the bin. FOF_NOCONFIRMATION alone would also answer
    // "yes" to "delete permanently?" when the bin cannot take the item (a volume without a
    // bin, an item larger than the bin); FOF_WANTNUKEWARNING takes that one question back
    // out of the automatic answers, so the item stays unless the user says otherwise.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_NOERRORUI | FOF_SILENT;
    const int code = SHFileOperationW(&operation);
    if (code != 0)
        return shell_code_text(code) + L": " + full;
    if (operation.fAnyOperationsAborted)
        return L"The recycle bin did not take it, so it was left in place: " + full;
    // The shell has answered success for a folder it left in place (one named with a
    // trailing backslash); only the item's absence proves the move.
    if (exists(full))
        return L"It is still in its folder after the move to the recycle bin: " + full;
    return {};
}

} // namespace korvane::win32
