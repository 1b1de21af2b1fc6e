// Prints the arguments its C runtime parsed from the command line, each in UTF-8 and
// followed by a null character (the one character no argument can hold), so the tests
// see exactly what a child of ours receives.
#include "wide_output.h"

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        korvane::test::write_utf8(korvane::test::Stream::Out, argv[i]);
        korvane::test::write_bytes(korvane::test::Stream::Out, std::string(1, '\0'));
    }
    return 0;
}
