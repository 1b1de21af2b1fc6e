#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace korvane {

// Side of the grey square the perceptual hash is computed from, and of the block of
// low-frequency coefficients that becomes its 64 bits.
constexpr int PHASH_GRID_SIDE = 32;
constexpr int PHASH_BLOCK_SIDE = 8;

// Grey levels (0..255) of the 32 x 32 square, row by row.
using PhashGrid = std::array<double, static_cast<std::size_t>(PHASH_GRID_SIDE) * PHASH_GRID_SIDE>;

// How the picture is decoded before it is reduced to the 32 x 32 square. Formats whose
// decoders can scale while decoding (JPEG, WebP) are much cheaper to hash when they do,
// and bench/phash shows the hash stays as stable; full resolution is kept for
// comparison and for callers who want the textbook pipeline.
enum class PhashDecode { SHRINK_ON_LOAD, FULL_RESOLUTION };

// Starts libvips once per process, loading the image module first (see
// image_library.h), with the policy every image call of this program relies on (see
// the module's source for why). Safe to call from any thread, any number of
// times; false when libvips could not be started, in which case the image functions
// below report every file as unreadable.
bool ensure_vips_initialised();

// (width, height) as stored in the file's header, without decoding any pixels;
// (0, 0) when the file cannot be opened as an image. Thread-safe, never throws.
std::pair<int, int> get_image_resolution(const QString& path);

// The 64-bit pHash of the picture as 16 lower-case hexadecimal digits; absent when the
// file cannot be opened or fully decoded, and when the picture is (nearly) flat, whose
// hash says nothing about it (see informative_phash_bits). Thread-safe, never throws.
std::optional<QString> compute_perceptual_hash(const QString& path, PhashDecode decode = PhashDecode::SHRINK_ON_LOAD);

// The hash bits of a 32 x 32 grey square: the first coefficient of the 8 x 8
// low-frequency block is the most significant bit.
std::uint64_t phash_bits_from_grid(const PhashGrid& grey);

// The hash bits only when they tell the picture apart from others: absent when no
// low-frequency coefficient but the first (the mean brightness) varies by more than
// about a quarter of a grey level of amplitude, or when the bits are all zeros or all ones. The
// hash sees only the layout of brightness, so every flat picture, whatever its colour,
// would otherwise hash alike and be taken for a look-alike of every other.
std::optional<std::uint64_t> informative_phash_bits(const PhashGrid& grey);

// Sixteen lower-case hexadecimal digits, leading zeros kept.
QString phash_to_hex(std::uint64_t bits);

} // namespace korvane
