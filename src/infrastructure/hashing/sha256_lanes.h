#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane {

// SHA-256 of up to three independent streams at once, on the CPU's SHA instructions.
//
// One stream cannot keep those instructions busy: every round waits for the one before.
// Rounds of different streams do not depend on each other, so running two or three
// streams side by side fills the gaps (about a fifth more bytes per second per core than
// a single stream, which is what OpenSSL offers). Only for CPUs that have the
// instructions: check `available()` first.
class Sha256Lanes final {
public:
    static constexpr int MAX_LANES = 3;
    static constexpr std::size_t BLOCK_SIZE = 64;

    struct State {
        std::array<std::uint32_t, 8> words{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        std::uint64_t length = 0;
    };

    // True when this CPU can run `compress` and `finish`.
    static bool available();

    // Feeds `block_count` whole blocks from each of `data[0..lanes)` into `states[0..lanes)`,
    // the lanes in lockstep. 1 <= lanes <= MAX_LANES.
    static void compress(State* const* states, const unsigned char* const* data, int lanes, std::size_t block_count);

    // Feeds the stream's last `size` bytes (any count) and returns the digest as 64
    // lower-case hex digits.
    static QString finish(State& state, const unsigned char* data, std::size_t size);
};

} // namespace korvane
