#pragma once

// Raw writes to the standard handles for the test children: no C runtime text mode, no
// buffering that a kill could swallow.
#include <windows.h>

#include <string>

namespace korvane::test {

enum class Stream { Out, Err };

inline void write_bytes(Stream stream, const std::string& bytes)
{
    const HANDLE handle = GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr))
            return;
        done += written;
    }
}

inline void write_utf8(Stream stream, const std::wstring& text)
{
    if (text.empty())
        return;
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    write_bytes(stream, bytes);
}

} // namespace korvane::test
