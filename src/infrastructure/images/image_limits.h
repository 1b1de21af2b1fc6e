#pragma once

#include <cstdint>

namespace korvane {

// Pictures larger than this are neither compressed (a clear per-file error instead) nor
// hashed for look-alikes: it is above every camera's frame (200-megapixel phone photos,
// 150-megapixel medium-format backs) and keeps what a header may make a decoder hold, or
// spend its time on, within bounds.
constexpr std::int64_t MAX_COMPRESS_PIXELS = 250'000'000;
// WebP, GIF, BMP and HEIC are decoded or encoded a whole frame at a time rather than a
// few rows at a time, so their limit is lower: still above the 48-megapixel HEIC photos
// of phones, and WebP cannot hold more than 16383 x 16383 anyway.
constexpr std::int64_t MAX_WHOLE_FRAME_PIXELS = 64'000'000;

} // namespace korvane
