#include "infrastructure/images/image_encoder.h"

#include "fixtures/image_samples.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace korvane {
namespace {

TEST(ImageEncoderRules, ResizeKeepsTheAspectAndNeverEnlarges)
{
    struct Case {
        int width, height, max_width, max_height;
        std::pair<int, int> expected;
    };
    for (const Case& c : {
             Case{4000, 3000, 1920, 1080, {1440, 1080}}, // height limits
             Case{1000, 800, 1920, 1080, {1000, 800}},   // fits: untouched
             Case{1920, 1080, 1920, 1080, {1920, 1080}}, // exactly the limits
             Case{100, 50, 1920, 1080, {100, 50}},       // never enlarged
             Case{3000, 4000, 1920, 1080, {810, 1080}},  // portrait
             Case{5000, 1000, 1920, 1080, {1920, 384}},  // width limits
             Case{1921, 1080, 1920, 1080, {1920, 1079}}, // one pixel over: cut, not rounded
             Case{20000, 10, 100, 100, {100, 1}},        // never below one pixel
         }) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(fit_within(c.width, c.height, c.max_width, c.max_height), c.expected);
    }
}

TEST(ImageEncoderRules, OutputNamesFollowTheEncoder)
{
    struct Case {
        const char* source;
        bool convert;
        const char* expected;
    };
    for (const Case& c : {
             Case{"photo.png", false, "photo.png"},
             Case{"photo.png", true, "photo.jpg"},
             Case{"img.jpeg", false, "img.jpg"},
             Case{"IMG.JPEG", false, "IMG.jpg"},
             Case{"IMG.JPG", false, "IMG.JPG"},
             Case{"phone.heic", false, "phone.jpg"},
             Case{"phone.heic", true, "phone.jpg"},
             Case{"a.webp", false, "a.webp"},
             Case{"a.webp", true, "a.jpg"},
             Case{"a.bmp", true, "a.jpg"},
             Case{"a.gif", true, "a.jpg"},
             Case{"scan.tiff", false, "scan.tiff"},
             Case{"my.holiday.png", true, "my.holiday.jpg"},
         }) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(compressed_file_name(QString::fromUtf8(c.source), c.convert), QString::fromUtf8(c.expected));
    }
}

class ImageEncoderFiles : public ::testing::Test {
protected:
    void SetUp() override { folder = test::make_temp_dir(QStringLiteral("encode")); }

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    QStringList leftovers() const
    {
        return QDir(folder).entryList({QStringLiteral(".korvane_*")}, QDir::Files | QDir::Hidden);
    }

    QString folder;
};

TEST_F(ImageEncoderFiles, ResizesWithinTheLimitsFromTheStoredFrame)
{
    // 2400 x 1800 into 480 x 270 is a reduction of more than four: the JPEG is decoded
    // shrunk and the frame must still be exactly the one computed from the stored size.
    struct Case {
        const char* name;
        int width, height;
        std::pair<int, int> expected;
    };
    ImageEncodeOptions options;
    options.resize_enabled = true;
    options.max_width = 480;
    options.max_height = 270;
    for (const Case& c : {Case{"big.jpg", 2400, 1800, {360, 270}}, Case{"wide.png", 1001, 301, {480, 144}},
                          Case{"small.jpg", 400, 200, {400, 200}}, Case{"odd.webp", 963, 541, {480, 269}}}) {
        SCOPED_TRACE(c.name);
        const QString source = path(QString::fromUtf8(c.name));
        test::make_picture(source, c.width, c.height, 3);
        const QString target = path(QStringLiteral("out_") + compressed_file_name(QFileInfo(source).fileName(), false));
        const std::int64_t size = encode_image(source, target, options);
        const test::ImageFacts facts = test::read_image_facts(target);
        EXPECT_EQ(std::make_pair(facts.width, facts.height), c.expected);
        EXPECT_EQ(size, QFileInfo(target).size());
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImageEncoderFiles, EachKindGoesToItsEncoder)
{
    struct Case {
        const char* source;
        bool convert;
        const char* format;
        int bands;
    };
    const QString png = path(QStringLiteral("clear.png"));
    ASSERT_TRUE(test::write_image(test::half_transparent(64, 32), png));
    for (const char* name : {"p.jpg", "p.jpeg", "p.webp", "p.gif", "p.tif", "p.bmp"})
        test::make_picture(path(QString::fromUtf8(name)), 64, 32, 1);
    for (const Case& c : {
             Case{"clear.png", false, "png", 4},
             Case{"clear.png", true, "jpeg", 3},
             Case{"p.jpeg", false, "jpeg", 3},
             Case{"p.webp", false, "webp", 3},
             Case{"p.webp", true, "jpeg", 3},
             Case{"p.gif", false, "gif", 0},
             Case{"p.gif", true, "jpeg", 3},
             Case{"p.tif", false, "tiff", 3},
             Case{"p.bmp", false, "magick", 0},
             Case{"p.bmp", true, "jpeg", 3},
         }) {
        SCOPED_TRACE(testing::Message() << c.source << " convert " << c.convert);
        ImageEncodeOptions options;
        options.convert_to_jpeg = c.convert;
        const QString source = path(QString::fromUtf8(c.source));
        const QString target =
            path(QStringLiteral("out/") + compressed_file_name(QFileInfo(source).fileName(), c.convert));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        encode_image(source, target, options);
        const test::ImageFacts facts = test::read_image_facts(target);
        EXPECT_EQ(facts.format, QString::fromUtf8(c.format));
        EXPECT_EQ(std::make_pair(facts.width, facts.height), std::make_pair(64, 32));
        if (c.bands > 0) {
            EXPECT_EQ(facts.bands, c.bands);
        }
        QFile::remove(target);
    }
}

TEST_F(ImageEncoderFiles, TransparencyBecomesWhiteInJpeg)
{
    const QString source = path(QStringLiteral("clear.png"));
    ASSERT_TRUE(test::write_image(test::half_transparent(64, 32), source));
    ImageEncodeOptions options;
    options.convert_to_jpeg = true;
    const QString target = path(QStringLiteral("clear.jpg"));
    encode_image(source, target, options);

    const std::vector<double> opaque = test::mean_colour(target, 4, 4, 20, 24);
    const std::vector<double> clear = test::mean_colour(target, 40, 4, 20, 24);
    ASSERT_EQ(clear.size(), 3U);
    EXPECT_GT(opaque[0], 200.0);
    EXPECT_LT(opaque[1], 60.0);
    for (const double value : clear)
        EXPECT_GT(value, 245.0) << "the transparent half shows white, not the black it stored";
}

TEST_F(ImageEncoderFiles, PngUsesTheConfiguredZlibLevel)
{
    const QString source = path(QStringLiteral("photo.png"));
    test::make_picture(source, 300, 200, 5);
    std::vector<std::int64_t> sizes;
    for (const int level : {0, 9}) {
        ImageEncodeOptions options;
        options.png_compression = level;
        const QString target = path(QStringLiteral("level%1.png").arg(level));
        sizes.push_back(encode_image(source, target, options));
        EXPECT_EQ(test::read_image_facts(target).format, QStringLiteral("png"));
    }
    // Level 0 stores the rows uncompressed: 300 x 200 x 3 bytes at least.
    EXPECT_GE(sizes[0], 300 * 200 * 3);
    EXPECT_LT(sizes[1], sizes[0]);
}

TEST_F(ImageEncoderFiles, APalettedPngStaysPalettedAndExact)
{
    const QString drawn = path(QStringLiteral("drawn.png"));
    test::make_picture(drawn, 200, 150, 4);
    const QString source = path(QStringLiteral("paletted.png"));
    ASSERT_TRUE(test::write_image(vips::VImage::new_from_file(QFile::encodeName(drawn).constData()),
                                  source + QStringLiteral("[palette]")));
    const QString target = path(QStringLiteral("out.png"));
    const std::int64_t size = encode_image(source, target, ImageEncodeOptions());
    EXPECT_LE(size, QFileInfo(source).size() * 11 / 10) << "written as full colour it would be far larger";
    const vips::VImage before = vips::VImage::new_from_file(QFile::encodeName(source).constData());
    const vips::VImage after = vips::VImage::new_from_file(QFile::encodeName(target).constData());
    ASSERT_NE(after.get_typeof("palette-bit-depth"), 0U);
    EXPECT_EQ((before - after).abs().max(), 0.0) << "the same colours, pixel for pixel";
}

TEST_F(ImageEncoderFiles, ExifTravelsOnlyWhenKeptAndTheTurnIsNeverLost)
{
    const QString source = path(QStringLiteral("sideways.jpg"));
    ASSERT_TRUE(test::write_image(test::sideways_with_profile(64, 32), source));
    const test::ImageFacts original = test::read_image_facts(source);
    ASSERT_EQ(original.orientation, 6);
    ASSERT_EQ(original.artist, QStringLiteral("korvane"));
    ASSERT_GT(original.icc_size, 0);

    struct Case {
        const char* target;
        bool keep;
        bool convert;
        bool exif_out;
    };
    for (const Case& c : {Case{"kept.jpg", true, false, true}, Case{"dropped.jpg", false, false, false},
                          Case{"as.png", true, false, false}}) {
        SCOPED_TRACE(c.target);
        ImageEncodeOptions options;
        options.keep_metadata = c.keep;
        const QString target = path(QString::fromUtf8(c.target));
        if (QString::fromUtf8(c.target).endsWith(QLatin1String(".png"))) {
            // A PNG source that carries the turn in its EXIF block, written as PNG.
            const QString png = path(QStringLiteral("sideways.png"));
            ASSERT_TRUE(test::write_image(vips::VImage::new_from_file(QFile::encodeName(source).constData()), png));
            ASSERT_EQ(test::read_image_facts(png).orientation, 6);
            encode_image(png, target, options);
        } else {
            encode_image(source, target, options);
        }
        const test::ImageFacts facts = test::read_image_facts(target);
        EXPECT_EQ(facts.artist, c.exif_out ? QStringLiteral("korvane") : QString());
        EXPECT_GT(facts.icc_size, 0) << "the colour profile always stays";
        if (c.exif_out) {
            // Stored as before, still marked to be turned when shown.
            EXPECT_EQ(facts.orientation, 6);
            EXPECT_EQ(std::make_pair(facts.width, facts.height), std::make_pair(64, 32));
        } else {
            // Turned clockwise in the pixels: the black left half is now on top.
            EXPECT_EQ(facts.orientation, 1);
            EXPECT_EQ(std::make_pair(facts.width, facts.height), std::make_pair(32, 64));
            EXPECT_LT(test::mean_colour(target, 4, 4, 24, 24)[0], 40.0);
            EXPECT_GT(test::mean_colour(target, 4, 36, 24, 24)[0], 215.0);
        }
    }
}

TEST_F(ImageEncoderFiles, AnimationsKeepEveryFrame)
{
    struct Case {
        const char* name;
        bool resize;
        bool convert;
        int frames;
        std::pair<int, int> frame;
    };
    for (const char* source_name : {"moving.gif", "moving.webp"}) {
        const QString source = path(QString::fromUtf8(source_name));
        ASSERT_TRUE(test::write_image(test::animation(40, 30, 3), source));
        ASSERT_EQ(test::read_image_facts(source).frames, 3);
        for (const Case& c : {Case{"as is", false, false, 3, {40, 30}}, Case{"resized", true, false, 3, {20, 15}},
                              Case{"as JPEG: the first frame", false, true, 1, {40, 30}}}) {
            SCOPED_TRACE(testing::Message() << source_name << ": " << c.name);
            ImageEncodeOptions options;
            options.resize_enabled = c.resize;
            options.max_width = 20;
            options.max_height = 20;
            options.convert_to_jpeg = c.convert;
            const QString target =
                path(QStringLiteral("out_") + compressed_file_name(QFileInfo(source).fileName(), c.convert));
            encode_image(source, target, options);
            const test::ImageFacts facts = test::read_image_facts(target);
            EXPECT_EQ(facts.frames, c.frames);
            EXPECT_EQ(std::make_pair(facts.width, facts.height), c.frame);
            QFile::remove(target);
        }
    }
}

TEST_F(ImageEncoderFiles, HeicIsWrittenAsJpegWhenThisMachineCanMakeOne)
{
    const QString source = path(QStringLiteral("phone.heic"));
    if (!test::write_image(test::sideways_with_profile(64, 48).autorot(), source))
        GTEST_SKIP() << "no HEIC encoder in this libvips";
    for (const bool convert : {false, true}) {
        ImageEncodeOptions options;
        options.convert_to_jpeg = convert;
        const QString target = path(compressed_file_name(QStringLiteral("phone.heic"), convert));
        EXPECT_EQ(QFileInfo(target).fileName(), QStringLiteral("phone.jpg"));
        encode_image(source, target, options);
        EXPECT_EQ(test::read_image_facts(target).format, QStringLiteral("jpeg"));
    }
}

TEST_F(ImageEncoderFiles, ReplacesItsOwnSourceOnlyWhenTheNewFileIsComplete)
{
    const QString photo = path(QStringLiteral("photo.jpg"));
    test::make_picture(photo, 640, 480, 2);
    ImageEncodeOptions options;
    options.quality = 40;
    options.resize_enabled = true;
    options.max_width = 320;
    options.max_height = 240;
    encode_image(photo, photo, options);
    const test::ImageFacts facts = test::read_image_facts(photo);
    EXPECT_EQ(facts.format, QStringLiteral("jpeg"));
    EXPECT_EQ(std::make_pair(facts.width, facts.height), std::make_pair(320, 240));

    // A damaged source fails and leaves what the target held, and no working file.
    const QString damaged =
        test::write_file(path(QStringLiteral("damaged.jpg")), QByteArrayLiteral("\xff\xd8\xff\xe0 broken"));
    const QByteArray before = [&] {
        QFile file(photo);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_THROW(encode_image(damaged, photo, options), std::runtime_error);
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_THROW(encode_image(path(QStringLiteral("missing.png")), path(QStringLiteral("x.png")), options),
                 std::runtime_error);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace korvane
