#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace korvane {

// (width, height) as stored in the image's header. PNG, JPEG, GIF, BMP and WebP are read
// here with one open and one small read (a JPEG whose frame header lies further in is
// followed segment by segment); every other file, and one whose header these rules do
// not understand, goes to libvips' own header reader. (0, 0) when the file cannot be read
// as an image. Thread-safe, never throws.
std::pair<int, int> read_image_header_size(const QString& path);

// The size the first bytes of a file give, when they are a complete PNG, GIF, BMP or WebP
// header or a JPEG header whose frame marker lies within them; absent otherwise.
std::optional<std::pair<int, int>> size_from_header_bytes(const QByteArray& head);

} // namespace korvane
