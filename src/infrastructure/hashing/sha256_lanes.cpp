/*
 * Runs the SHA-256 compression function over whole 64-byte blocks, with the rounds of one to three
 * streams woven together in one instruction sequence. `compress` picks a version built for its
 * lane count; that version loads each stream's `State` into registers, works through the blocks
 * and stores the words and the byte count back. `finish` goes through the same path with a single
 * lane, first for the whole blocks left, then for the padded tail. Callers ask `available()`
 * first, since neither has a software fallback.
 */
#include "infrastructure/hashing/sha256_lanes.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define KORVANE_SHA_LANES 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define KORVANE_SHA_TARGET
#else
#include <cpuid.h>
// Lets the one function that uses the instructions be built for them while the rest of the file
// keeps the baseline, so `available()` can still run on a CPU without them.
#define KORVANE_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#endif
#if defined(__GNUC__)
// The rounds of the lanes must interleave in straight-line code: left as a loop, two
// lanes ran hardly faster than one.
#define KORVANE_UNROLL _Pragma("GCC unroll 16")
#else
#define KORVANE_UNROLL
#endif
#endif

namespace korvane {
namespace {

#ifdef KORVANE_SHA_LANES

// Four constants are loaded at a time with an aligned load, which faults on an address that is not
// a multiple of 16.
alignas(16) const std::uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Leaf 7 is read only once the CPU reports that it exists. Registers are stored in the order EAX,
// EBX, ECX, EDX, so index 1 is EBX and index 2 is ECX.
bool cpu_has_sha_instructions()
{
    unsigned int leaf1[4] = {};
    unsigned int leaf7[4] = {};
#if defined(_MSC_VER) && !defined(__clang__)
    int regs[4];
    __cpuid(regs, 0);
    if (regs[0] < 7)
        return false;
    __cpuidex(regs, 1, 0);
    std::memcpy(leaf1, regs, sizeof leaf1);
    __cpuidex(regs, 7, 0);
    std::memcpy(leaf7, regs, sizeof leaf7);
#else
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(1, 0, leaf1[0], leaf1[1], leaf1[2], leaf1[3]);
    __cpuid_count(7, 0, leaf7[0], leaf7[1], leaf7[2], leaf7[3]);
#endif
    const bool ssse3 = (leaf1[2] & (1u << 9)) != 0;
    const bool sse41 = (leaf1[2] & (1u << 19)) != 0;
    const bool sha = (leaf7[1] & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// The SHA instructions keep the eight working words as ABEF and CDGH.
template <int Lanes>
KORVANE_SHA_TARGET void compress_lanes(Sha256Lanes::State* const* states, const unsigned char* const* data,
                                       std::size_t block_count)
{
    // SHA-256 reads its message as big-endian words: the bytes 01 02 03 04 must become 0x01020304,
    // where a plain load gives 0x04030201.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i abef[Lanes];
    __m128i cdgh[Lanes];
    for (int lane = 0; lane < Lanes; ++lane) {
        const std::uint32_t* words = states[lane]->words.data();
        const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), 0xB1);
        const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4)), 0x1B);
        abef[lane] = _mm_alignr_epi8(dcba, efgh, 8);
        cdgh[lane] = _mm_blend_epi16(efgh, dcba, 0xF0);
    }

    for (std::size_t block = 0; block < block_count; ++block) {
        __m128i abef_before[Lanes];
        __m128i cdgh_before[Lanes];
        // The last four message-schedule vectors of each lane.
        __m128i schedule[Lanes][4];
        for (int lane = 0; lane < Lanes; ++lane) {
            // Kept because the block's result is the state after 64 rounds added to the state
            // before them.
            abef_before[lane] = abef[lane];
            cdgh_before[lane] = cdgh[lane];
        }
        KORVANE_UNROLL
        for (int quad = 0; quad < 16; ++quad) {
            const __m128i constants =
                _mm_load_si128(reinterpret_cast<const __m128i*>(ROUND_CONSTANTS + std::ptrdiff_t{4} * quad));
            KORVANE_UNROLL
            for (int lane = 0; lane < Lanes; ++lane) {
                __m128i* w = schedule[lane];
                __m128i message;
                // The first four passes take the block's 16 words; later ones derive four words
                // each in a ring of four vectors. At quad 5, slot 1 holds words 4-7, the oldest,
                // and is overwritten with words 20-23; the `alignr` picks words 13-16, those seven
                // places back.
                if (quad < 4) {
                    const auto* bytes = data[lane] + block * Sha256Lanes::BLOCK_SIZE + std::ptrdiff_t{16} * quad;
                    message = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), byte_swap);
                } else {
                    message = _mm_sha256msg1_epu32(w[quad & 3], w[(quad + 1) & 3]);
                    message = _mm_add_epi32(message, _mm_alignr_epi8(w[(quad + 3) & 3], w[(quad + 2) & 3], 4));
                    message = _mm_sha256msg2_epu32(message, w[(quad + 3) & 3]);
                }
                w[quad & 3] = message;
                __m128i round_input = _mm_add_epi32(message, constants);
                // Each instruction does two rounds with the low two words of its input, hence the
                // shuffle between them. After two rounds the old ABEF is the new CDGH, so the
                // registers swap roles and are back in place after four.
                cdgh[lane] = _mm_sha256rnds2_epu32(cdgh[lane], abef[lane], round_input);
                round_input = _mm_shuffle_epi32(round_input, 0x0E);
                abef[lane] = _mm_sha256rnds2_epu32(abef[lane], cdgh[lane], round_input);
            }
        }
        for (int lane = 0; lane < Lanes; ++lane) {
            abef[lane] = _mm_add_epi32(abef[lane], abef_before[lane]);
            cdgh[lane] = _mm_add_epi32(cdgh[lane], cdgh_before[lane]);
        }
    }

    // Undoes the reordering done on loading, so `words` holds a to h in plain order between calls.
    for (int lane = 0; lane < Lanes; ++lane) {
        const __m128i feba = _mm_shuffle_epi32(abef[lane], 0x1B);
        const __m128i dchg = _mm_shuffle_epi32(cdgh[lane], 0xB1);
        std::uint32_t* words = states[lane]->words.data();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_blend_epi16(feba, dchg, 0xF0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4), _mm_alignr_epi8(dchg, feba, 8));
        states[lane]->length += block_count * Sha256Lanes::BLOCK_SIZE;
    }
}

#endif

} // namespace

bool Sha256Lanes::available()
{
#ifdef KORVANE_SHA_LANES
    // The CPU is queried on the first call only; initialisation of a local static is thread-safe.
    static const bool has_instructions = cpu_has_sha_instructions();
    return has_instructions;
#else
    return false;
#endif
}

void Sha256Lanes::compress(State* const* states, const unsigned char* const* data, int lanes, std::size_t block_count)
{
#ifdef KORVANE_SHA_LANES
    // A lane count fixed at compile time lets the inner loops unroll fully. Any count outside 1 to
    // 3 falls through to the abort.
    switch (lanes) {
    case 1:
        return compress_lanes<1>(states, data, block_count);
    case 2:
        return compress_lanes<2>(states, data, block_count);
    case 3:
        return compress_lanes<3>(states, data, block_count);
    default:
        break;
    }
#else
    (void)states;
    (void)data;
    (void)lanes;
    (void)block_count;
#endif
    std::abort();
}

QString Sha256Lanes::finish(State& state, const unsigned char* data, std::size_t size)
{
    State* const lane[] = {&state};
    const std::size_t whole_blocks = size / BLOCK_SIZE;
    if (whole_blocks > 0) {
        const unsigned char* const start[] = {data};
        compress(lane, start, 1, whole_blocks);
    }
    const std::size_t rest = size % BLOCK_SIZE;
    // Taken after the whole blocks were added to `state.length` and before the padding is, which
    // must not count. A fresh state given 150 bytes has length 128 and rest 22, so 1200 bits.
    const std::uint64_t bit_length = (state.length + rest) * 8;

    // The tail, a one bit, zeros, and the length in bits: one block, or two when the tail
    // leaves no room for the length.
    unsigned char padding[2 * BLOCK_SIZE] = {};
    std::memcpy(padding, data + whole_blocks * BLOCK_SIZE, rest);
    padding[rest] = 0x80;
    // A rest of 55 just fits one block (55 + 1 + 8 = 64); 56 needs two.
    const std::size_t padded = rest + 1 + 8 <= BLOCK_SIZE ? BLOCK_SIZE : 2 * BLOCK_SIZE;
    for (int byte = 0; byte < 8; ++byte)
        padding[padded - 1 - byte] = static_cast<unsigned char>(bit_length >> (8 * byte));
    const unsigned char* const tail[] = {padding};
    // This mixes the padding into the state, so the stream cannot be continued afterwards.
    compress(lane, tail, 1, padded / BLOCK_SIZE);

    QByteArray digest(32, Qt::Uninitialized);
    // Each word goes out highest byte first, so 0x6a09e667 gives 6a 09 e6 67; the loops fill all
    // 32 uninitialised bytes.
    for (int word = 0; word < 8; ++word) {
        for (int byte = 0; byte < 4; ++byte)
            digest[4 * word + byte] = static_cast<char>(state.words[static_cast<std::size_t>(word)] >> (24 - 8 * byte));
    }
    return QString::fromLatin1(digest.toHex());
}

} // namespace korvane
