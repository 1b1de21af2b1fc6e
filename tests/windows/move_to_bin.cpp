// Moves its argument to the recycle bin through the Windows core and prints the answer
// (empty on success) in UTF-8. A process of its own, so that a test can break the bin
// before Wine's shell first looks at it.
#include "infrastructure/platform/win32/recycle_bin.h"
#include "wide_output.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 64;
    korvane::test::write_utf8(korvane::test::Stream::Out, korvane::win32::move_to_recycle_bin(argv[1]));
    return 0;
}
