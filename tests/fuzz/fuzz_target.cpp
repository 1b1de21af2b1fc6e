// A libFuzzer target over one reader of outside data; KORVANE_FUZZ_READER names it.
#include "fuzz/reader_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const korvane::fuzz::Reader* const reader = korvane::fuzz::find_reader(KORVANE_FUZZ_READER);
    if (reader == nullptr) {
        std::fprintf(stderr, "no reader named %s\n", KORVANE_FUZZ_READER);
        std::abort();
    }
    const std::string failure = reader->check(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (!failure.empty()) {
        // libFuzzer keeps the input that aborted as a crash artifact.
        std::fprintf(stderr, "%s: %s\n", reader->name, failure.c_str());
        std::abort();
    }
    return 0;
}
