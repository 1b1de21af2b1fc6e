/*
 * Checks how a picture's width and height are found from the start of a file. One entry point
 * takes a block of bytes and answers with an optional size; the other takes a path and answers
 * with a plain pair, 0 x 0 standing for failure. The tests write real, hand-built or damaged files
 * into a folder set up before each test and read them back. Where the first bytes give no answer,
 * as with a TIFF or a JPEG whose frame header lies far in, the path reader must still find the
 * size.
 */
#include "infrastructure/images/image_header_reader.h"

#include "fixtures/file_contents.h"
#include "fixtures/image_samples.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"
#include "infrastructure/images/image_probe.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

class ImageHeaderReaderTest : public ::testing::Test {
protected:
    void SetUp() override { folder = test::make_temp_dir(QStringLiteral("headers")); }
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QString folder;
};

TEST_F(ImageHeaderReaderTest, ReadsTheStoredSizeOfEveryFormat)
{
    struct Case {
        const char* name;
        int width, height;
        bool alpha;
        bool from_header; // answered from the first bytes, without libvips
    };
    for (const Case& c : {
             Case{"a.png", 501, 10, false, true},
             Case{"a.jpg", 333, 222, false, true},
             Case{"a.gif", 17, 300, false, true},
             Case{"a.bmp", 640, 3, false, true},
             Case{"lossy.webp", 123, 45, false, true},
             Case{"alpha.webp", 99, 77, true, true},
             Case{"lossless.webp[lossless]", 16383, 2, false, true},
             Case{"a.tif", 40, 30, false, false},
         }) {
        SCOPED_TRACE(c.name);
        QString name = QString::fromUtf8(c.name);
        // libvips save options travel in brackets behind the file name: lossless.webp[lossless]
        // splits into lossless.webp and [lossless]. Only the write gets the options back; the
        // readers need the bare name, which is the file on disk.
        const QString options = name.contains(QLatin1Char('[')) ? name.mid(name.indexOf(QLatin1Char('['))) : QString();
        name = name.left(name.size() - options.size());
        const QString file = path(name);
        if (c.alpha) {
            ASSERT_TRUE(test::write_image(test::half_transparent(c.width, c.height), file));
        } else if (!options.isEmpty()) {
            ASSERT_TRUE(test::write_image(
                vips::VImage::black(c.width, c.height, vips::VImage::option()->set("bands", 3)), file + options));
        } else {
            test::make_picture(file, c.width, c.height, 1);
        }
        EXPECT_EQ(read_image_header_size(file), std::make_pair(c.width, c.height));
        // The TIFF case expects nullopt here although the path reader has just given 40 x 30 for
        // the same file.
        const auto from_bytes = size_from_header_bytes(test::file_bytes(file).left(64 * 1024));
        EXPECT_EQ(from_bytes.has_value(), c.from_header);
        if (from_bytes) {
            EXPECT_EQ(*from_bytes, std::make_pair(c.width, c.height));
        }
    }
}

TEST_F(ImageHeaderReaderTest, FollowsJpegSegmentsBeyondTheFirstRead)
{
    const QString plain = path(QStringLiteral("plain.jpg"));
    test::make_picture(plain, 320, 200, 2);
    QByteArray bytes = test::file_bytes(plain);
    // Two large application segments (like an EXIF block with a big preview) push the
    // frame header past the first 64 KiB.
    QByteArray segment("\xff\xef", 2);
    // The length field is big-endian and counts its own two bytes but not the marker: 60000 is
    // 0xea60, followed by 59998 bytes of filler. One segment takes 60002 bytes, the pair 120004,
    // well past 65536.
    const int length = 60000;
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xff));
    segment.append(QByteArray(length - 2, 'x'));
    // Offset 2 is just behind the start-of-image marker, which must stay first.
    bytes.insert(2, segment + segment);
    const QString padded = test::write_file(path(QStringLiteral("padded.jpg")), bytes);

    EXPECT_FALSE(size_from_header_bytes(bytes.left(64 * 1024)).has_value());
    EXPECT_EQ(read_image_header_size(padded), std::make_pair(320, 200));
    EXPECT_EQ(get_image_resolution(padded), std::make_pair(320, 200)) << "libvips agrees";
}

TEST_F(ImageHeaderReaderTest, BottomUpAndTopDownBitmapsGiveThePositiveHeight)
{
    // 14 bytes of file header and 40 of info header with no pixels behind them, so the size has to
    // come from the header fields alone.
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[14] = 40;
    bmp[18] = 7; // width 7
    // height -5 (little-endian two's complement): rows stored top-down
    bmp[22] = static_cast<char>(0xfb);
    bmp[23] = static_cast<char>(0xff);
    bmp[24] = static_cast<char>(0xff);
    bmp[25] = static_cast<char>(0xff);
    EXPECT_EQ(size_from_header_bytes(bmp), std::make_optional(std::make_pair(7, 5)));
}

TEST_F(ImageHeaderReaderTest, WhatCannotBeReadIsZeroByZero)
{
    const QString jpeg = path(QStringLiteral("whole.jpg"));
    test::make_picture(jpeg, 200, 100, 4);
    const QString png = path(QStringLiteral("whole.png"));
    test::make_picture(png, 200, 100, 4);
    std::mt19937 random(11);
    QByteArray noise(4096, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());

    struct Case {
        const char* name;
        QByteArray content;
    };
    // 20 bytes of PNG hold the signature, the chunk length and type and the width, but not the
    // height. The GIF needs its explicit length of 10 because the literal contains zero bytes; its
    // signature is valid and both dimensions are 0.
    for (const Case& c : {
             Case{"cut.jpg", test::file_bytes(jpeg).left(60)}, // ends before the frame header
             Case{"cut.png", test::file_bytes(png).left(20)},  // ends inside IHDR
             Case{"noise.jpg", noise},
             Case{"empty.png", QByteArray()},
             Case{"text.gif", QByteArray("not a picture at all")},
             Case{"zero.gif", QByteArray("GIF89a\0\0\0\0", 10)},
         }) {
        SCOPED_TRACE(c.name);
        const QString file = test::write_file(path(QString::fromUtf8(c.name)), c.content);
        EXPECT_EQ(read_image_header_size(file), std::make_pair(0, 0));
    }
    EXPECT_EQ(read_image_header_size(path(QStringLiteral("missing.png"))), std::make_pair(0, 0));
}

TEST_F(ImageHeaderReaderTest, ANamedPipeIsReadOnceAndIsNoImage)
{
    // A second open of the pipe would wait for a writer that never comes, and the scan
    // that asked would never end.
    const QString pipe = path(QStringLiteral("held.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, hence the separate thread.
    // Closing without a write gives the reader end of file with no bytes.
    std::thread writer([&pipe] {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    });
    EXPECT_EQ(read_image_header_size(pipe), std::make_pair(0, 0));
    writer.join();
}

} // namespace
} // namespace korvane
