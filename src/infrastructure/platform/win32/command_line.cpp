#include "infrastructure/platform/win32/command_line.h"

namespace korvane::win32 {

std::wstring quote_argument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    // The runtime's rule: backslashes are literal unless a quote follows them. Before a
    // quote, 2n backslashes give n and the quote delimits; 2n+1 give n and a literal
    // quote. So a run of backslashes is doubled wherever a quote follows it, including
    // the closing quote we add, and every quote of the argument gets one more.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(c);
        backslashes = 0;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    // argv[0] follows another rule: the runtime takes everything up to the next quote,
    // backslashes included, so the program is always quoted and never escaped (a Windows
    // path cannot hold a quote).
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) {
        line.push_back(L' ');
        line += quote_argument(argument);
    }
    return line;
}

} // namespace korvane::win32
