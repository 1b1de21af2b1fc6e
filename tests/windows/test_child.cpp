// The child the process tests run, one behaviour per mode:
//   tree            starts "test_child sleep" (sharing our outputs), prints
//                   "<own pid> <grandchild pid>", then sleeps
//   sleep           sleeps for good
//   ticks <ms>      prints "tick <n>" every <ms> milliseconds, for good
//   flood <bytes> <exit code>
//                   writes <bytes> to standard error, then as many to standard output,
//                   and exits with <exit code>; a parent that reads one stream to its
//                   end before the other never sees the exit
//   lines           prints "one\r\ntwo\nthree" (the last without a line end)
#include "wide_output.h"

#include <string>

namespace {

using korvane::test::Stream;
using korvane::test::write_bytes;

int tree()
{
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    std::wstring line = L"\"" + self + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return 2;
    write_bytes(Stream::Out, std::to_string(GetCurrentProcessId()) + " " + std::to_string(info.dwProcessId) + "\n");
    Sleep(INFINITE);
    return 0;
}

int ticks(int interval_ms)
{
    for (int n = 1;; ++n) {
        write_bytes(Stream::Out, "tick " + std::to_string(n) + "\n");
        Sleep(static_cast<DWORD>(interval_ms));
    }
}

int flood(std::size_t bytes, int exit_code)
{
    write_bytes(Stream::Err, std::string(bytes, 'e'));
    write_bytes(Stream::Out, std::string(bytes, 'o'));
    return exit_code;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"tree")
        return tree();
    if (mode == L"sleep") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"ticks" && argc > 2)
        return ticks(std::stoi(argv[2]));
    if (mode == L"flood" && argc > 3)
        return flood(static_cast<std::size_t>(std::stoull(argv[2])), std::stoi(argv[3]));
    if (mode == L"lines") {
        write_bytes(Stream::Out, "one\r\ntwo\nthree");
        return 0;
    }
    return 64;
}
