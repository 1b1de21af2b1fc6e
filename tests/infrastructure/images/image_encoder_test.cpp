/*
 * Encodes generated pictures with encode_image and judges the written file by its format, frame
 * size, metadata, file mode and bytes. Two rules that need no file are checked first: fit_within
 * for the frame and compressed_file_name for the output's name. The file tests share a fixture
 * that gives them a temporary folder; they make a source, choose a target name, encode, and read
 * the target back. Many end by looking for working files left in that folder. The tests that look
 * into the trash set up a HOME of their own before they encode.
 */
#include "infrastructure/images/image_encoder.h"

#include "fixtures/file_contents.h"
#include "fixtures/image_samples.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <vips/vips8>

#include <cstdint>
#include <utility>

namespace korvane {
namespace {

// The tighter of the two limits sets one scale for both sides. For 4000 x 3000 the width allows
// 0.48 and the height 0.36, so 0.36 wins and the width becomes 1440. For 20000 x 10 the scale is
// 0.005, which would leave a height of 0.05, and it is raised to 1.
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

// Only the last suffix is ever replaced, so "my.holiday.png" keeps its inner dot. A .jpeg of
// either case becomes .jpg, while .JPG stays as it is, and .heic turns into .jpg even when no
// conversion was asked for.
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

// The trash of the current HOME.
unsigned mode_of(const QString& file)
{
    // The mask keeps the permission bits and drops the file type. A failed stat gives 0, which
    // equals none of the modes expected below, so a missing file cannot pass.
    struct stat status {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_mode & 07777U : 0U;
}

QString trash_files() { return QDir::homePath() + QStringLiteral("/.local/share/Trash/files"); }

// Holds the folder that path() and leftovers() work in; SetUp fills it before each test body runs.
class ImageEncoderFiles : public ::testing::Test {
protected:
    void SetUp() override { folder = test::make_temp_dir(QStringLiteral("encode")); }

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Names of working files still in the folder. They start with a dot, so without QDir::Hidden
    // the list would come back empty whatever was left behind.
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
    // The height limits big.jpg: 270 / 1800 is 0.15, which gives 360 x 270. The width limits
    // odd.webp: 541 * 480 / 963 is 269.66, which is cut to 269, so rounding to the nearest would
    // fail here.
    for (const Case& c : {Case{"big.jpg", 2400, 1800, {360, 270}}, Case{"wide.png", 1001, 301, {480, 144}},
                          Case{"small.jpg", 400, 200, {400, 200}}, Case{"odd.webp", 963, 541, {480, 269}}}) {
        SCOPED_TRACE(c.name);
        const QString source = path(QString::fromUtf8(c.name));
        test::make_picture(source, c.width, c.height, 3);
        // compressed_file_name may return the source's own name, as for big.jpg; the prefix keeps
        // the target a different file.
        const QString target = path(QStringLiteral("out_") + compressed_file_name(QFileInfo(source).fileName(), false));
        const std::int64_t size = encode_image(source, target, options);
        const test::ImageFacts facts = test::read_image_facts(target);
        EXPECT_EQ(std::make_pair(facts.width, facts.height), c.expected);
        // The returned size must be that of the file on disk, as callers see it.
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
        // 0 means the number of bands is not checked for this case.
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
        // The subfolder keeps outputs apart from sources of the same name. It has to exist before
        // the call, because encode_image throws when the output folder is missing.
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
        // Four cases end up as p.jpg. Removing each output lets the next one start from a free
        // name, where an existing file would be moved to the trash as something being replaced.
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

    // The samples start at x 4 and x 40, on either side of the border at x 32 and a few pixels
    // away from it. JPEG is lossy and may smear colour there, which is also why the checks below
    // use wide margins instead of exact values.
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
    // Stored uncompressed, so that every level makes it smaller and none falls back to
    // the source's own bytes.
    const QString drawn = path(QStringLiteral("drawn.png"));
    test::make_picture(drawn, 300, 200, 5);
    const QString source = path(QStringLiteral("photo.png"));
    ASSERT_TRUE(test::write_image(vips::VImage::new_from_file(QFile::encodeName(drawn).constData()),
                                  source + QStringLiteral("[compression=0]")));
    // 300 x 200 pixels of three bytes are 180000 bytes, so this size proves that the source really
    // is stored without compression.
    ASSERT_GE(QFileInfo(source).size(), 300 * 200 * 3);
    std::vector<std::int64_t> sizes;
    // The two ends of the range are far enough apart to give different sizes for the same pixels.
    for (const int level : {1, 9}) {
        ImageEncodeOptions options;
        options.png_compression = level;
        const QString target = path(QStringLiteral("level%1.png").arg(level));
        sizes.push_back(encode_image(source, target, options));
        EXPECT_EQ(test::read_image_facts(target).format, QStringLiteral("png"));
        EXPECT_LT(sizes.back(), QFileInfo(source).size());
    }
    // If the option were ignored, both outputs would have the same size and this strict comparison
    // would fail.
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
    // The output may exceed the source by a tenth, since another zlib level or filter choice can
    // move the size a little.
    EXPECT_LE(size, QFileInfo(source).size() * 11 / 10) << "written as full colour it would be far larger";
    const vips::VImage before = vips::VImage::new_from_file(QFile::encodeName(source).constData());
    const vips::VImage after = vips::VImage::new_from_file(QFile::encodeName(target).constData());
    // get_typeof returns 0 when the image has no such field, so this tells a paletted file from a
    // full-colour one with the same pixels.
    ASSERT_NE(after.get_typeof("palette-bit-depth"), 0U);
    // libvips subtracts 8-bit bands into a signed format, so a pixel that became brighter gives a
    // negative number that abs() catches, where it would be lost in an unsigned one.
    EXPECT_EQ((before - after).abs().max(), 0.0) << "the same colours, pixel for pixel";
}

TEST_F(ImageEncoderFiles, ExifTravelsOnlyWhenKeptAndTheTurnIsNeverLost)
{
    const QString source = path(QStringLiteral("sideways.jpg"));
    ASSERT_TRUE(test::write_image(test::sideways_with_profile(64, 32), source));
    const test::ImageFacts original = test::read_image_facts(source);
    // Orientation 6 asks the viewer for a quarter turn clockwise. These asserts make sure that the
    // source carries the turn, the artist and the profile; without them the "dropped" checks below
    // could pass on a source that never had any.
    ASSERT_EQ(original.orientation, 6);
    ASSERT_EQ(original.artist, QStringLiteral("korvane"));
    ASSERT_GT(original.icc_size, 0);

    struct Case {
        const char* target;
        bool keep;
        bool convert;
        // Whether the artist and the orientation tag are expected in the output. It is false for
        // the PNG although keep is true: there the turn goes into the pixels and the artist is
        // gone.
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
            // Writing the JPEG's image as PNG must have carried the tag along, or there would be
            // no turn left to apply.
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
            // The stored frame is still 64 x 32 because nothing was turned in the pixels. Doing
            // both, turning the pixels and keeping the tag, would show the picture turned twice.
            EXPECT_EQ(std::make_pair(facts.width, facts.height), std::make_pair(64, 32));
        } else {
            // Turned clockwise in the pixels: the black left half is now on top.
            EXPECT_EQ(facts.orientation, 1);
            EXPECT_EQ(std::make_pair(facts.width, facts.height), std::make_pair(32, 64));
            // The border of the turned picture lies at y 32. The first sample covers y 4 to 28 and
            // the second y 36 to 60, so each stays inside one half.
            EXPECT_LT(test::mean_colour(target, 4, 4, 24, 24)[0], 40.0);
            EXPECT_GT(test::mean_colour(target, 4, 36, 24, 24)[0], 215.0);
        }
    }
}

// libvips holds an animation as one tall strip, here 40 x 90 for three frames, but the limits
// apply to a single frame. 40 x 30 within 20 x 20 is a scale of 0.5 and gives 20 x 15; fitting the
// whole strip would give a width of 8.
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
            // The limits are set in every case and must have no effect while resize_enabled is
            // false: "as is" still expects 40 x 30.
            options.max_width = 20;
            options.max_height = 20;
            options.convert_to_jpeg = c.convert;
            const QString target =
                path(QStringLiteral("out_") + compressed_file_name(QFileInfo(source).fileName(), c.convert));
            encode_image(source, target, options);
            const test::ImageFacts facts = test::read_image_facts(target);
            EXPECT_EQ(facts.frames, c.frames);
            EXPECT_EQ(std::make_pair(facts.width, facts.height), c.frame);
            // "as is" and "resized" write to the same name, so the first output has to go before
            // the second is made.
            QFile::remove(target);
        }
    }
}

TEST_F(ImageEncoderFiles, HeicIsWrittenAsJpegWhenThisMachineCanMakeOne)
{
    const QString source = path(QStringLiteral("phone.heic"));
    // Whether libvips can write HEIC depends on how it was built, so a failed write skips the test
    // instead of failing it.
    if (!test::write_image(test::sideways_with_profile(64, 48).autorot(), source))
        GTEST_SKIP() << "no HEIC encoder in this libvips";
    for (const bool convert : {false, true}) {
        ImageEncodeOptions options;
        options.convert_to_jpeg = convert;
        // Both rounds give phone.jpg, so the second one replaces the output of the first.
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
    // Source and target are the same path: the picture must be read completely before its file is
    // replaced. Half the limits of 640 x 480 give exactly 320 x 240.
    encode_image(photo, photo, options);
    const test::ImageFacts facts = test::read_image_facts(photo);
    EXPECT_EQ(facts.format, QStringLiteral("jpeg"));
    EXPECT_EQ(std::make_pair(facts.width, facts.height), std::make_pair(320, 240));

    // A damaged source fails and leaves what the target held, and no working file.
    const QString damaged =
        test::write_file(path(QStringLiteral("damaged.jpg")), QByteArrayLiteral("\xff\xd8\xff\xe0 broken"));
    // Read after the successful encode, so the failing call below is measured against the recoded
    // photo. A failed open gives an empty array, which cannot equal the photo's bytes later on.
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
    // Covers the successful replacement as well as both failures, since all of them worked in this
    // folder.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ImageEncoderFiles, ANewOutputGetsTheModeTheUmaskGives)
{
    const QString source = path(QStringLiteral("source.png"));
    test::make_picture(source, 64, 48, 2);
    ::chmod(QFile::encodeName(source).constData(), 0604);
    // The umask belongs to the whole process, so it is put back right after the encode. 0666
    // without the bits of 027 is 0640, which differs from the source's 0604, so a mode copied from
    // the source would be noticed.
    const mode_t saved_umask = ::umask(027);
    encode_image(source, path(QStringLiteral("new.jpg")), ImageEncodeOptions());
    ::umask(saved_umask);
    EXPECT_EQ(mode_of(path(QStringLiteral("new.jpg"))), 0640U) << "0666 less the umask";
}

TEST_F(ImageEncoderFiles, WhateverStoodUnderTheOutputNameGoesToTheTrashFirst)
{
    // trash_files() follows QDir::homePath(), which reads HOME, so this has to stand before the
    // first encode for the replaced files to land where the test looks.
    const test::ScopedHome home; // a trash of its own
    // Another photo that only shares the output's name, and a source replaced in its own
    // folder: both can be restored from the trash.
    const QString camera = test::make_temp_dir(QStringLiteral("camera"));
    const QString source = camera + QStringLiteral("/IMG_0001.jpg");
    test::make_picture(source, 400, 300, 1);
    const QString other = path(QStringLiteral("IMG_0001.jpg"));
    test::make_picture(other, 200, 100, 2);
    // The bytes are taken now because the encode puts another picture under this name.
    const QByteArray other_bytes = test::file_bytes(other);
    const QString in_place = path(QStringLiteral("own.jpg"));
    test::make_picture(in_place, 640, 480, 3);
    const QByteArray in_place_bytes = test::file_bytes(in_place);
    ::chmod(QFile::encodeName(other).constData(), 0600);
    ::chmod(QFile::encodeName(in_place).constData(), 0644);
    ImageEncodeOptions options;
    // Low enough to make the recoded file smaller. An encode in place that does not shrink leaves
    // the source alone, and then nothing would reach the trash.
    options.quality = 30;

    encode_image(source, other, options);
    EXPECT_EQ(test::read_image_facts(other).width, 400) << "the new output is in place";
    encode_image(in_place, in_place, options);
    EXPECT_LT(QFileInfo(in_place).size(), in_place_bytes.size());
    // A replacement keeps the mode of the file it replaced.
    EXPECT_EQ(mode_of(other), 0600U);
    EXPECT_EQ(mode_of(in_place), 0644U);

    // The trashed files are recognised by their bytes, so the check does not depend on the names
    // they were given there.
    const QStringList trashed = QDir(trash_files()).entryList(QDir::Files);
    QList<QByteArray> trashed_bytes;
    for (const QString& name : trashed)
        trashed_bytes.append(test::file_bytes(trash_files() + QLatin1Char('/') + name));
    EXPECT_TRUE(trashed_bytes.contains(other_bytes)) << trashed.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(trashed_bytes.contains(in_place_bytes)) << trashed.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

// Falling back to the source's bytes is only right when they already are what was asked for. After
// a conversion they would have the wrong format and after a resize the wrong frame, so those
// outputs are kept even when they are larger.
TEST_F(ImageEncoderFiles, ARecodingThatDoesNotShrinkGivesTheSourceBytesUnlessConvertedOrResized)
{
    const test::ScopedHome home; // a trash of its own
    // A tiny, coarse JPEG grows when written again at quality 100.
    const QString drawn = path(QStringLiteral("drawn.png"));
    test::make_picture(drawn, 320, 240, 7);
    const QString coarse = path(QStringLiteral("coarse.jpg"));
    ASSERT_TRUE(test::write_image(vips::VImage::new_from_file(QFile::encodeName(drawn).constData()),
                                  coarse + QStringLiteral("[Q=5]")));
    const QByteArray coarse_bytes = test::file_bytes(coarse);
    const QString flat_png = path(QStringLiteral("flat.png"));
    // Adding a number turns the image into floating point, so it is cast back to 8 bits before it
    // is saved. One flat grey packs into a very small PNG, which a JPEG at quality 100 exceeds.
    ASSERT_TRUE(test::write_image(
        (vips::VImage::black(300, 200, vips::VImage::option()->set("bands", 3)) + 90).cast(VIPS_FORMAT_UCHAR),
        flat_png));

    struct Case {
        const char* name;
        QString source;
        QString target;
        bool convert;
        bool resize;
        bool source_bytes; // the output is the source's own bytes
        const char* format;
    };
    const Case cases[] = {
        {"same format", coarse, path(QStringLiteral("out/same.jpg")), false, false, true, "jpeg"},
        {"same format, resize asked but not needed", coarse, path(QStringLiteral("out/fits.jpg")), false, true, true,
         "jpeg"},
        {"converted to JPEG", flat_png, path(QStringLiteral("out/flat.jpg")), true, false, false, "jpeg"},
        {"resized", coarse, path(QStringLiteral("out/resized.jpg")), false, true, false, "jpeg"},
    };
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("out"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageEncodeOptions options;
        options.quality = 100;
        options.convert_to_jpeg = c.convert;
        options.resize_enabled = c.resize;
        // Only the "resized" target gets a limit below the source's 320 pixels: 300 / 320 is
        // 0.9375, which gives 300 x 225. With 1920 the picture already fits, so asking for a
        // resize changes nothing and the fallback still applies.
        options.max_width = c.target.contains(QStringLiteral("resized")) ? 300 : 1920;
        options.max_height = 1080;
        const std::int64_t size = encode_image(c.source, c.target, options);
        EXPECT_EQ(size, QFileInfo(c.target).size());
        // Compares two booleans, so it also fails when an output that should have been recoded
        // turns out to be a plain copy.
        EXPECT_EQ(test::file_bytes(c.target) == test::file_bytes(c.source), c.source_bytes);
        EXPECT_EQ(test::read_image_facts(c.target).format, QString::fromUtf8(c.format));
        if (!c.source_bytes) {
            // If the recoded file were smaller, keeping it would say nothing about the fallback
            // being held back.
            EXPECT_GT(size, QFileInfo(c.source).size()) << "the case must grow to show anything";
        }
    }

    // In its own folder the source is simply left as it was: nothing goes to the trash.
    EXPECT_EQ(encode_image(coarse, coarse,
                           [] {
                               ImageEncodeOptions options;
                               options.quality = 100;
                               return options;
                           }()),
              coarse_bytes.size());
    EXPECT_EQ(test::file_bytes(coarse), coarse_bytes);
    // entryList is also empty when the trash folder was never created, which is the usual outcome
    // if nothing was thrown away.
    EXPECT_TRUE(QDir(trash_files()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

// The sources declare a frame size but lack the pixels for it, so a size error can only come from
// the declared numbers, before any decoding.
TEST_F(ImageEncoderFiles, AFrameOverTheLimitsFailsFromItsHeaderAlone)
{
    struct Case {
        const char* name;
        std::uint32_t width, height;
        // The source's name picks the encoder; its content is a PNG in every case.
        const char* source;
        bool convert;
        // A part of the error, or null for a frame within the limits.
        const char* message;
    };
    // 20000 x 12600 is 252 megapixels, just over 250. 9000 x 8000 is 72, well under that limit but
    // over the 64 that apply to WebP. 16320 x 12240 is about 199.8 and must get past the size
    // check.
    const Case cases[] = {
        {"60000 x 60000 to JPEG", 60000, 60000, "huge.png", true,
         "60000 x 60000 pixels (3600 megapixels), larger than the 250-megapixel limit"},
        {"a little over the limit", 20000, 12600, "over.png", false, "larger than the 250-megapixel limit"},
        {"to WebP, which holds the whole frame", 9000, 8000, "wide.webp", false, "larger than the 64-megapixel limit"},
        // A 200-megapixel phone photo is within the limit: this one only fails on its
        // missing pixel data.
        {"a 200-megapixel frame", 16320, 12240, "phone.png", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source =
            test::write_file(path(QString::fromUtf8(c.source)), test::png_declaring(c.width, c.height));
        ImageEncodeOptions options;
        options.convert_to_jpeg = c.convert;
        const QString target =
            path(QStringLiteral("out_") + compressed_file_name(QString::fromUtf8(c.source), c.convert));
        try {
            encode_image(source, target, options);
            // Reached only if nothing was thrown. The last case must fail as well, but for another
            // reason.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const QString message = QString::fromUtf8(error.what());
            if (c.message != nullptr) {
                EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << error.what();
            } else {
                // The wording is what tells a size error from one about missing data, as both
                // arrive as std::runtime_error.
                EXPECT_FALSE(message.contains(QStringLiteral("limit"))) << error.what();
            }
        }
        // A refused or failed encode must not leave an empty or partial file under the output's
        // name.
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ImageEncoderFiles, AFailureTellsOnlyItsOwnCauseAndNoWorkingName)
{
    const QString photo = path(QStringLiteral("photo.jpg"));
    test::make_picture(photo, 640, 480, 4);
    QByteArray bytes = test::file_bytes(photo);
    // Only the end is cut off: both damaged files keep their beginning and their name, unlike
    // "notes.png", which never was a picture.
    bytes.truncate(bytes.size() / 3);
    const QString cut = test::write_file(path(QStringLiteral("cut short.jpg")), bytes);
    const QString drawing = path(QStringLiteral("drawing.png"));
    test::make_picture(drawing, 640, 480, 4);
    bytes = test::file_bytes(drawing);
    bytes.truncate(bytes.size() / 2);
    const QString cut_png = test::write_file(path(QStringLiteral("cut short.png")), bytes);

    struct Case {
        const char* name;
        QString source;
        QString target;
        // A part of the message, where it must say more than that something failed.
        const char* says;
    };
    const Case cases[] = {
        {"data cut short", cut, path(QStringLiteral("out.jpg")), nullptr},
        // The PNG encoder is the one that stops when the data runs out: the message must
        // still blame the source, not the writing of the output.
        {"PNG data cut short", cut_png, path(QStringLiteral("out.png")), "damaged or incomplete"},
        {"an output folder that is not there", photo, path(QStringLiteral("missing/out.jpg")), nullptr},
        {"not a picture", test::write_file(path(QStringLiteral("notes.png")), "plain text"),
         path(QStringLiteral("notes out.png")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What another thread's failure leaves in libvips' one buffer for the whole process.
        vips_error("VipsForeignLoad", "\"/elsewhere/other.jpg\" is not a known file format");
        // The planted text names other.jpg, a file no case uses. A message built from the whole
        // shared buffer would repeat it and blame the wrong picture.
        try {
            encode_image(c.source, c.target, ImageEncodeOptions());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_FALSE(message.isEmpty());
            EXPECT_FALSE(message.contains(QStringLiteral("other.jpg"))) << error.what();
            // The prefix of the working files that leftovers() looks for. Users know only the
            // source and the target, so an error must not mention a temporary name.
            EXPECT_FALSE(message.contains(QStringLiteral(".korvane_"))) << error.what();
            if (c.says != nullptr) {
                EXPECT_TRUE(message.contains(QLatin1String(c.says))) << error.what();
            }
        }
        // vips_error adds to the buffer, so without this the planted text would pile up from case
        // to case and reach later tests.
        vips_error_clear();
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace korvane
