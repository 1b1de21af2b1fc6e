#pragma once

#include <QByteArray>

#include <string>
#include <vector>

// One entry function per reader of outside data, shared by the libFuzzer targets (built
// with clang) and the CTest replay of their seeds and of every input that once failed
// (built with the normal compiler), so a fault found by fuzzing stays found.
namespace korvane::fuzz {

// Feeds one input to a reader. Empty when the reader behaved; otherwise what went wrong
// (an exception it must not throw, or a result that breaks its documented rules). A crash
// or a sanitizer report ends the process, which both callers count as a failure too.
using ReaderCheck = std::string (*)(const QByteArray& input);

struct Reader {
    // Also the folder name of its seeds and regression inputs under tests/fuzz/.
    const char* name;
    ReaderCheck check;
};

const std::vector<Reader>& readers();

// The reader of that name; nullptr when there is none.
const Reader* find_reader(const std::string& name);

} // namespace korvane::fuzz
