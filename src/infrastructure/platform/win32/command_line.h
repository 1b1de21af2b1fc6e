#pragma once

#include <string>
#include <vector>

namespace korvane::win32 {

// CreateProcessW takes one command line, and the child's C runtime splits it back into
// argv. These build that line so the split gives back exactly the arguments given: no
// argument can fall apart at a space or lose a quote or a backslash.

// One argument, quoted only when it must be: empty, or holding white space or a quote.
std::wstring quote_argument(const std::wstring& argument);

// The program (as argv[0]) followed by every argument.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

} // namespace korvane::win32
