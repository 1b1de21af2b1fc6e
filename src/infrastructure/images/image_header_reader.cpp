#include "infrastructure/images/image_header_reader.h"

#include "infrastructure/images/image_probe.h"

#include <QFile>

#include <cstdint>

namespace korvane {
namespace {

// Enough for every fixed header, and for the frame marker of nearly every JPEG (an EXIF
// block with its thumbnail comes before it and is rarely larger).
constexpr qint64 HEAD_BYTES = qint64{64} * 1024;

using Size = std::optional<std::pair<int, int>>;

std::uint32_t byte_at(const QByteArray& data, int offset) { return static_cast<std::uint8_t>(data.at(offset)); }

std::uint32_t be16(const QByteArray& d, int o) { return byte_at(d, o) << 8U | byte_at(d, o + 1); }
std::uint32_t le16(const QByteArray& d, int o) { return byte_at(d, o) | byte_at(d, o + 1) << 8U; }
std::uint32_t be32(const QByteArray& d, int o) { return be16(d, o) << 16U | be16(d, o + 2); }
std::uint32_t le24(const QByteArray& d, int o) { return le16(d, o) | byte_at(d, o + 2) << 16U; }
std::uint32_t le32(const QByteArray& d, int o) { return le16(d, o) | le16(d, o + 2) << 16U; }

Size checked(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff)
        return std::nullopt;
    return std::make_pair(static_cast<int>(width), static_cast<int>(height));
}

Size png_size(const QByteArray& d)
{
    if (d.size() < 24 || d.mid(12, 4) != "IHDR")
        return std::nullopt;
    return checked(be32(d, 16), be32(d, 20));
}

Size gif_size(const QByteArray& d)
{
    if (d.size() < 10)
        return std::nullopt;
    return checked(le16(d, 6), le16(d, 8));
}

Size bmp_size(const QByteArray& d)
{
    if (d.size() < 26)
        return std::nullopt;
    const std::uint32_t header = le32(d, 14);
    if (header == 12)
        return checked(le16(d, 18), le16(d, 20));
    if (header < 40 || d.size() < 26)
        return std::nullopt;
    // A negative height marks rows stored top-down.
    const auto height = static_cast<std::int32_t>(le32(d, 22));
    return checked(static_cast<std::int32_t>(le32(d, 18)), height < 0 ? -static_cast<std::int64_t>(height) : height);
}

Size webp_size(const QByteArray& d)
{
    if (d.size() < 30)
        return std::nullopt;
    const QByteArray chunk = d.mid(12, 4);
    if (chunk == "VP8X")
        return checked(std::int64_t{le24(d, 24)} + 1, std::int64_t{le24(d, 27)} + 1);
    if (chunk == "VP8 ") {
        // A key frame's start code, then 14-bit width and height.
        if (byte_at(d, 23) != 0x9d || byte_at(d, 24) != 0x01 || byte_at(d, 25) != 0x2a)
            return std::nullopt;
        return checked(le16(d, 26) & 0x3fffU, le16(d, 28) & 0x3fffU);
    }
    if (chunk == "VP8L") {
        if (byte_at(d, 20) != 0x2f)
            return std::nullopt;
        const std::uint32_t bits = le32(d, 21);
        return checked(std::int64_t{bits & 0x3fffU} + 1, std::int64_t{(bits >> 14U) & 0x3fffU} + 1);
    }
    return std::nullopt;
}

bool is_frame_marker(std::uint32_t marker)
{
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Walks the segments from the start of the file to the frame header. `more` reads the
// bytes from an offset when the segment lies beyond what is in hand.
template <typename More>
Size jpeg_size(QByteArray data, More&& more)
{
    qint64 base = 0;
    qint64 position = 2;
    for (int guard = 0; guard < 4096; ++guard) {
        if (position + 9 > base + data.size()) {
            data = more(position);
            base = position;
            if (data.size() < 9)
                return std::nullopt;
        }
        const int at = static_cast<int>(position - base);
        if (byte_at(data, at) != 0xff)
            return std::nullopt;
        const std::uint32_t marker = byte_at(data, at + 1);
        if (marker == 0xff) {
            ++position;
            continue;
        }
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            position += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda)
            return std::nullopt;
        if (is_frame_marker(marker))
            return checked(be16(data, at + 7), be16(data, at + 5));
        const std::uint32_t length = be16(data, at + 2);
        if (length < 2)
            return std::nullopt;
        position += 2 + length;
    }
    return std::nullopt;
}

enum class Kind { PNG, JPEG, GIF, BMP, WEBP, OTHER };

Kind kind_of(const QByteArray& d)
{
    if (d.startsWith("\x89PNG\r\n\x1a\n"))
        return Kind::PNG;
    if (d.size() >= 3 && byte_at(d, 0) == 0xff && byte_at(d, 1) == 0xd8 && byte_at(d, 2) == 0xff)
        return Kind::JPEG;
    if (d.startsWith("GIF87a") || d.startsWith("GIF89a"))
        return Kind::GIF;
    if (d.startsWith("BM"))
        return Kind::BMP;
    if (d.size() >= 12 && d.startsWith("RIFF") && d.mid(8, 4) == "WEBP")
        return Kind::WEBP;
    return Kind::OTHER;
}

Size size_of(const QByteArray& head, QFile* file)
{
    switch (kind_of(head)) {
    case Kind::PNG:
        return png_size(head);
    case Kind::GIF:
        return gif_size(head);
    case Kind::BMP:
        return bmp_size(head);
    case Kind::WEBP:
        return webp_size(head);
    case Kind::JPEG:
        return jpeg_size(head, [file](qint64 offset) {
            if (file == nullptr || !file->seek(offset))
                return QByteArray();
            return file->read(HEAD_BYTES);
        });
    case Kind::OTHER:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::pair<int, int>> size_from_header_bytes(const QByteArray& head) { return size_of(head, nullptr); }

std::pair<int, int> read_image_header_size(const QString& path)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {0, 0};
        const QByteArray head = file.read(HEAD_BYTES);
        if (const Size size = size_of(head, &file))
            return *size;
        // A named pipe or a device holds no image, and opening it once more for libvips
        // would wait for a writer that may never come.
        if (file.isSequential())
            return {0, 0};
    }
    // TIFF, HEIC and the odd file the rules above do not follow: libvips reads the header
    // without decoding pixels, and answers (0, 0) for what it cannot open either.
    return get_image_resolution(path);
}

} // namespace korvane
