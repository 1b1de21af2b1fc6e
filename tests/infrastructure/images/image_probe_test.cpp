/*
 * Tests the perceptual hash and the size lookup of pictures, first on numbers and then on files.
 * The first group builds 32 x 32 grids from chosen cosine frequencies, so the expected hash bits
 * can be worked out by hand. The second group draws pictures with libvips, writes them to a
 * temporary folder and compares the hashes of their copies, variants and damaged forms. One test
 * joins the two by hashing the pixels of a 32 x 32 file directly and through the file. libvips has
 * to be initialised before a picture is drawn, which the file fixture does in its set-up.
 */
#include "infrastructure/images/image_probe.h"

#include "fixtures/image_samples.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvane {
namespace {

using vips::VImage;

constexpr double PI = 3.14159265358979323846;
// ---------------------------------------------------------------------------------------
// From the 32 x 32 grey square to the bits

// The bit of low-frequency coefficient (vertical frequency l, horizontal frequency k):
// the block is read row by row, its first coefficient being the most significant bit.
std::uint64_t bit_of(int l, int k) { return std::uint64_t{1} << (63 - (PHASH_BLOCK_SIDE * l + k)); }

// A square holding one DCT-II basis picture, scaled so that its unnormalised coefficient
// (sum over the square of value times both cosines) equals `coefficient`.
PhashGrid basis(int l, int k, double coefficient)
{
    // Over 32 samples the squared cosine sums to 32 for frequency 0 and to 16 for the others, so
    // dividing by the product for both directions makes the coefficient come out as asked. For (0,
    // 0) the norm is 1024, and a coefficient of 100000 is a flat grey of about 97.7. For (1, 1) it
    // is 256, and 500 is a ripple of about 1.95 grey levels.
    const double norm =
        (l == 0 ? PHASH_GRID_SIDE : PHASH_GRID_SIDE / 2.0) * (k == 0 ? PHASH_GRID_SIDE : PHASH_GRID_SIDE / 2.0);
    PhashGrid grid{};
    for (int r = 0; r < PHASH_GRID_SIDE; ++r) {
        for (int n = 0; n < PHASH_GRID_SIDE; ++n) {
            grid[static_cast<std::size_t>(r * PHASH_GRID_SIDE + n)] =
                coefficient / norm * std::cos(PI * l * (2 * r + 1) / (2 * PHASH_GRID_SIDE))
                * std::cos(PI * k * (2 * n + 1) / (2 * PHASH_GRID_SIDE));
        }
    }
    return grid;
}

// The transform is linear, so the coefficients of the total are the sums of those of a and b. This
// lets the tests put a grid together one frequency at a time.
PhashGrid sum(const PhashGrid& a, const PhashGrid& b)
{
    PhashGrid total{};
    std::transform(a.begin(), a.end(), b.begin(), total.begin(), std::plus<>());
    return total;
}

// A square whose 8 x 8 low-frequency block holds exactly the given 64 values, row by row.
PhashGrid with_block(const std::array<double, 64>& coefficients)
{
    // Basis pictures are orthogonal over the square, so adding one leaves the coefficients already
    // placed unchanged. Index 10, for example, goes to vertical frequency 1 and horizontal
    // frequency 2.
    PhashGrid grid{};
    for (int i = 0; i < 64; ++i) {
        grid = sum(grid, basis(i / PHASH_BLOCK_SIDE, i % PHASH_BLOCK_SIDE, coefficients[static_cast<std::size_t>(i)]));
    }
    return grid;
}

TEST(ImageProbeBits, EachLowFrequencySetsItsOwnBitWhenAboveTheMedian)
{
    // On a bright flat square every coefficient but the first is zero, and so is the
    // median: a single added frequency is above it when positive, below when negative.
    const PhashGrid flat = basis(0, 0, 100000.0);
    for (int l = 0; l < PHASH_BLOCK_SIDE; ++l) {
        for (int k = 0; k < PHASH_BLOCK_SIDE; ++k) {
            if (l == 0 && k == 0) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "frequency " << l << "," << k);
            // The first coefficient stays far above the median, so its bit is in both expected
            // values. Frequency (1, 2) adds bit 63 - (8 + 2) = 53. The cosine sums cancel only up
            // to floating-point rounding, so tiny residues around a zero median must not set bits
            // either.
            EXPECT_EQ(phash_bits_from_grid(sum(flat, basis(l, k, 500.0))), bit_of(0, 0) | bit_of(l, k));
            EXPECT_EQ(phash_bits_from_grid(sum(flat, basis(l, k, -500.0))), bit_of(0, 0));
        }
    }
}

TEST(ImageProbeBits, FrequenciesOutsideTheLowBlockAreIgnored)
{
    const PhashGrid flat = basis(0, 0, 100000.0);
    // Each pair has at least one index of 8 or more. (0, 8) and (8, 0) lie directly beside the
    // block, where an off-by-one in its bounds would show; (31, 31) is the highest frequency the
    // square can hold.
    const std::vector<std::pair<int, int>> high = {{0, 8}, {8, 0}, {9, 3}, {3, 12}, {31, 31}};
    for (const auto& [l, k] : high) {
        SCOPED_TRACE(testing::Message() << "frequency " << l << "," << k);
        EXPECT_EQ(phash_bits_from_grid(sum(flat, basis(l, k, 5000.0))), bit_of(0, 0));
    }
}

TEST(ImageProbeBits, EachCoefficientIsComparedWithTheMedianOfTheBlock)
{
    struct Case {
        const char* name;
        double (*coefficient)(int index);
        std::uint64_t expected;
    };
    // Index 0 is the top bit, so the first half of the block fills the upper 32 bits. In the
    // rising case the two middle values are 10 * 31 * 31 = 9610 and 10 * 32 * 32 = 10240, and
    // indices 32 to 63 end up above the median, giving the lower 32 bits. In the alternating case
    // the even indices are high, which sets bits 63, 61 and so on: 0xaa in each byte. In the ties
    // case the 24 values from index 40 on give the low 24 bits.
    const Case cases[] = {
        // Rising values: the second half of the block is above the median.
        {"rising", [](int i) { return 10.0 * i * i; }, 0x00000000ffffffffULL},
        {"falling", [](int i) { return -7.0 * i; }, 0xffffffff00000000ULL},
        // Two alternating levels: the median lies between them.
        {"alternating", [](int i) { return i % 2 == 0 ? 900.0 : -300.0; }, 0xaaaaaaaaaaaaaaaaULL},
        // Values equal to the median give 0: 40 zeros make the median zero.
        {"ties", [](int i) { return i < 40 ? 0.0 : 1000.0 + i; }, 0x0000000000ffffffULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<double, 64> coefficients{};
        for (int i = 0; i < 64; ++i) {
            coefficients[static_cast<std::size_t>(i)] = c.coefficient(i);
        }
        EXPECT_EQ(phash_bits_from_grid(with_block(coefficients)), c.expected);
    }
}

TEST(ImageProbeBits, FlatSquaresAndLevelChanges)
{
    // With each coefficient at zero none is above the median, so even the first bit stays clear.
    // The grey square below has a first coefficient of 77 * 1024 = 78848 and zeros elsewhere,
    // which sets that bit alone.
    EXPECT_EQ(phash_bits_from_grid(PhashGrid{}), 0U);
    PhashGrid grey{};
    grey.fill(77.0);
    EXPECT_EQ(phash_bits_from_grid(grey), bit_of(0, 0));

    // More contrast and more light move every coefficient alike, so no bit changes.
    std::mt19937 random(12345);
    // The standard fixes the numbers of mt19937 but not how a distribution maps them, so the
    // checks below compare hashes with each other and name no particular value.
    std::uniform_int_distribution<int> level(0, 255);
    PhashGrid noise{};
    std::generate(noise.begin(), noise.end(), [&] { return level(random); });
    PhashGrid brighter{};
    // The factor 3 multiplies the coefficients and their median alike. The offset 20 adds 20 *
    // 1024 = 20480 to the first coefficient only, which is above the median already. Values may
    // pass 255 here, since the grid holds plain numbers and not 8-bit samples.
    std::transform(noise.begin(), noise.end(), brighter.begin(), [](double v) { return 3.0 * v + 20.0; });
    // Without this check the next one could pass on two hashes that both say nothing but "flat".
    EXPECT_NE(phash_bits_from_grid(noise), bit_of(0, 0));
    EXPECT_EQ(phash_bits_from_grid(brighter), phash_bits_from_grid(noise));
}

TEST(ImageProbeBits, OnlyAHashWithVariationCarriesInformation)
{
    const PhashGrid flat = basis(0, 0, 100000.0);
    std::array<double, 64> equal{};
    equal.fill(1000.0);
    struct Case {
        const char* name;
        PhashGrid grid;
        std::optional<std::uint64_t> expected;
    };
    // The coefficient divided by the norm in basis gives the amplitude: 30 / 256 is about 0.12
    // grey levels and 50 / 256 about 0.2, both to be rejected, while 500 / 256 is about 1.95 and
    // 2000 / 512 about 3.9, both to be kept. The flat grey case shows that a hash with only the
    // first bit set counts as no information, just like one with no bit set.
    const Case cases[] = {
        {"black", PhashGrid{}, std::nullopt},
        {"flat grey", flat, std::nullopt},
        // Well under a quarter of a grey level of amplitude: the rounding noise of a flat copy.
        {"faint ripple", sum(flat, basis(1, 1, 30.0)), std::nullopt},
        {"faint ripple below", sum(flat, basis(2, 5, -50.0)), std::nullopt},
        // Every coefficient equal: all of them sit on the median, so every bit is 0.
        {"all bits zero", with_block(equal), std::nullopt},
        {"a visible ripple", sum(flat, basis(1, 1, 500.0)), bit_of(0, 0) | bit_of(1, 1)},
        {"a visible gradient", sum(flat, basis(0, 1, 2000.0)), bit_of(0, 0) | bit_of(0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(informative_phash_bits(c.grid), c.expected);
    }
}

TEST(ImageProbeHex, SixteenLowerCaseDigitsWithLeadingZeros)
{
    // The small values need padding to 16 digits. The last three have the top bit set, which must
    // come out as a digit and not as a minus sign.
    const std::vector<std::pair<std::uint64_t, QString>> cases = {
        {0, QStringLiteral("0000000000000000")},
        {1, QStringLiteral("0000000000000001")},
        {0xabcULL, QStringLiteral("0000000000000abc")},
        {0x0123456789abcdefULL, QStringLiteral("0123456789abcdef")},
        {0x8000000000000000ULL, QStringLiteral("8000000000000000")},
        {0xfedcba9876543210ULL, QStringLiteral("fedcba9876543210")},
        {~std::uint64_t{0}, QStringLiteral("ffffffffffffffff")},
    };
    for (const auto& [bits, hex] : cases) {
        EXPECT_EQ(phash_to_hex(bits), hex);
    }
}

// ---------------------------------------------------------------------------------------
// Pictures on disk

// Photograph-like: broad gradients and a bright disc, different for every seed.
// (vips' sin and cos take degrees.)
VImage smooth_picture(int width, int height, int seed)
{
    // xyz gives a two-band picture holding each pixel's column in band 0 and its row in band 1.
    // Dividing by the width and height makes the layout independent of the size, so one seed gives
    // the same scene at different sizes.
    const VImage xy = VImage::xyz(width, height);
    const VImage x = xy[0] / static_cast<double>(width);
    const VImage y = xy[1] / static_cast<double>(height);
    // The seed picks the wave lengths and the disc's centre through remainders. Seed 1 gives a =
    // 170, b = 80 + 50 * 3 = 230 and a centre at (0.32, 0.75).
    const double a = 100.0 + 70.0 * (seed % 5);
    const double b = 80.0 + 50.0 * ((seed * 3) % 7);
    const double cx = 0.2 + 0.12 * (seed % 6);
    const double cy = 0.25 + 0.1 * ((seed * 5) % 6);
    // The ranges are chosen to fit 8 bits without clipping: red stays within 18 to 238, green
    // within 38 to 218, and blue within 30 to 190 outside the disc, which is 240.
    const VImage red = ((x * a).sin() + (y * b).cos()) * 55 + 128;
    const VImage green = (x * b + y * a + seed * 47.0).sin() * 90 + 128;
    const VImage disc = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) < 0.03;
    const VImage blue = disc.ifthenelse(240, (y * a * 0.7 + seed * 13.0).cos() * 80 + 110);
    return red.bandjoin(green).bandjoin(blue).cast(VIPS_FORMAT_UCHAR);
}

VImage noise_picture(int width, int height, int seed)
{
    // One band, repeatable for a given seed. With a sigma of 60 some samples fall outside 0 to
    // 255, and the cast clips them.
    return (VImage::gaussnoise(width, height, VImage::option()->set("seed", seed)->set("sigma", 60.0)))
        .cast(VIPS_FORMAT_UCHAR);
}

class ImageProbeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ensure_vips_initialised());
        ASSERT_TRUE(_dir.isValid());
    }

    QString path(const QString& name) const { return _dir.filePath(name); }

    // The extension of the name selects the format. The name goes through encodeName because
    // libvips takes a byte string in the file system's encoding.
    QString write(const VImage& image, const QString& name, vips::VOption* options = nullptr) const
    {
        const QString file = path(name);
        image.write_to_file(QFile::encodeName(file).constData(), options);
        return file;
    }

    QString write_bytes(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and works only
        // in void functions. The file is closed, and so flushed, when the object goes out of
        // scope, before the caller can read it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QByteArray read_bytes(const QString& file) const
    {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }

private:
    QTemporaryDir _dir;
};

TEST_F(ImageProbeFiles, SizeAndHashForEveryCommonFormat)
{
    struct Case {
        QString name;
        bool lossless;
    };
    // Not square, so a swapped width and height shows.
    const VImage picture = smooth_picture(248, 92, 1);
    const std::vector<Case> cases = {
        {QStringLiteral("p.png"), true},   {QStringLiteral("p.tif"), true},  {QStringLiteral("p.bmp"), true},
        {QStringLiteral("p.webp"), false}, {QStringLiteral("p.jpg"), false}, {QStringLiteral("p.gif"), false},
    };
    // Set by the first lossless case, p.png, which is then compared with itself; p.tif and p.bmp
    // are held to it. The lossy cases, with GIF among them for its palette of at most 256 colours,
    // need only have some hash.
    std::optional<QString> lossless_hash;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = write(picture, c.name);
        EXPECT_EQ(get_image_resolution(file), std::make_pair(248, 92));
        const std::optional<QString> hash = compute_perceptual_hash(file);
        ASSERT_TRUE(hash.has_value());
        if (c.lossless) {
            // The same pixels through different decoders give the same hash.
            if (!lossless_hash) {
                lossless_hash = hash;
            }
            EXPECT_EQ(hash, lossless_hash);
        }
    }
}

TEST_F(ImageProbeFiles, HeicSizeAndHashWhenAnEncoderIsInstalled)
{
    QString file;
    // Only the write stands inside the try block. Where libvips can write HEIC, a failure to read
    // it back is a failed test and not a skipped one.
    try {
        file = write(smooth_picture(320, 240, 2), QStringLiteral("p.heic"));
    } catch (const vips::VError& error) {
        GTEST_SKIP() << "no HEIC encoder here: " << error.what();
    }
    EXPECT_EQ(get_image_resolution(file), std::make_pair(320, 240));
    EXPECT_TRUE(compute_perceptual_hash(file).has_value());
}

TEST_F(ImageProbeFiles, UnreadableFilesHaveNoSizeAndNoHash)
{
    // A directory with a picture's extension: the path exists, but there is no file content to
    // decode.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder.png"))));
    const QByteArray png = read_bytes(write(smooth_picture(200, 100, 3), QStringLiteral("whole.png")));
    const QByteArray jpeg = read_bytes(write(smooth_picture(200, 100, 3), QStringLiteral("whole.jpg")));
    std::mt19937 random(7);
    QByteArray noise(4096, '\0');
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<char>(random()); });

    const std::vector<QString> files = {
        path(QStringLiteral("missing.jpg")),
        write_bytes(QStringLiteral("empty.png"), QByteArray()),
        write_bytes(QStringLiteral("notes.txt"), QByteArrayLiteral("not a picture\nat all\n")),
        write_bytes(QStringLiteral("noise.jpg"), noise),
        path(QStringLiteral("folder.png")),
        // Cut inside the header: not even the size can be read.
        write_bytes(QStringLiteral("cut-header.png"), png.left(20)),
        write_bytes(QStringLiteral("cut-header.jpg"), jpeg.left(20)),
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(get_image_resolution(file), std::make_pair(0, 0));
        EXPECT_EQ(compute_perceptual_hash(file), std::nullopt);
        EXPECT_EQ(compute_perceptual_hash(file, PhashDecode::FULL_RESOLUTION), std::nullopt);
    }
}

TEST_F(ImageProbeFiles, FileCutAfterItsHeaderKeepsItsSizeButHasNoHash)
{
    // The size comes from the header alone; the hash needs every pixel, and a picture
    // whose lower part is missing must not pass for a whole one.
    for (const QString& name : {QStringLiteral("p.jpg"), QStringLiteral("p.png")}) {
        SCOPED_TRACE(name.toStdString());
        // Noise compresses badly, so the file is large and its middle falls well inside the pixel
        // data, far behind the header.
        const QByteArray whole = read_bytes(write(noise_picture(700, 600, 5), name));
        const QString cut = write_bytes(QStringLiteral("cut-") + name, whole.left(whole.size() / 2));
        EXPECT_EQ(get_image_resolution(cut), std::make_pair(700, 600));
        EXPECT_EQ(compute_perceptual_hash(cut), std::nullopt);
        EXPECT_EQ(compute_perceptual_hash(cut, PhashDecode::FULL_RESOLUTION), std::nullopt);
    }
}

TEST_F(ImageProbeFiles, APictureOverThePixelLimitIsNotDecodedForAHash)
{
    struct Case {
        std::uint32_t width, height;
        bool hashed;
    };
    // Over the 250-megapixel limit the whole file would decode for tens of seconds; the
    // same picture within it still has its hash.
    const Case cases[] = {{20000, 12600, false}, {3000, 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const QString file = write_bytes(QStringLiteral("halves.png"), test::png_of_halves(c.width, c.height));
        EXPECT_EQ(get_image_resolution(file), std::make_pair(static_cast<int>(c.width), static_cast<int>(c.height)));
        for (const PhashDecode decode : {PhashDecode::SHRINK_ON_LOAD, PhashDecode::FULL_RESOLUTION})
            EXPECT_EQ(compute_perceptual_hash(file, decode).has_value(), c.hashed);
    }
}

TEST_F(ImageProbeFiles, HashOfA32By32GreyPictureIsTheHashOfItsPixels)
{
    // Nothing is resampled at 32 x 32, so the file's pixels are the square itself. The
    // picture is lopsided (a ramp to the right plus noise) to show rows and columns are
    // not swapped on the way.
    const VImage ramp = VImage::xyz(PHASH_GRID_SIDE, PHASH_GRID_SIDE)[0] * 5.0;
    const VImage picture = (ramp + noise_picture(PHASH_GRID_SIDE, PHASH_GRID_SIDE, 9) * 0.3).cast(VIPS_FORMAT_UCHAR);
    const QString file = write(picture, QStringLiteral("square.png"));
    std::size_t size = 0;
    // libvips allocates this buffer with GLib and leaves it to the caller, so it has to be
    // released with g_free.
    const std::unique_ptr<void, decltype(&g_free)> pixels(picture.write_to_memory(&size), &g_free);
    // 1024 bytes means one band of 8-bit samples. It must hold before the copy below, which would
    // otherwise write past the end of the grid.
    ASSERT_EQ(size, static_cast<std::size_t>(PHASH_GRID_SIDE * PHASH_GRID_SIDE));
    PhashGrid grid{};
    const auto* bytes = static_cast<const unsigned char*>(pixels.get());
    std::copy(bytes, bytes + size, grid.begin());

    const QString expected = phash_to_hex(phash_bits_from_grid(grid));
    EXPECT_EQ(compute_perceptual_hash(file), expected);
    PhashGrid transposed{};
    for (int r = 0; r < PHASH_GRID_SIDE; ++r) {
        for (int n = 0; n < PHASH_GRID_SIDE; ++n) {
            transposed[static_cast<std::size_t>(n * PHASH_GRID_SIDE + r)] =
                grid[static_cast<std::size_t>(r * PHASH_GRID_SIDE + n)];
        }
    }
    // Shows that this picture can reveal a swap of rows and columns. If the transposed grid had
    // the same hash, the equality above would prove nothing about orientation.
    EXPECT_NE(phash_to_hex(phash_bits_from_grid(transposed)), expected);
}

TEST_F(ImageProbeFiles, CopiesOfAPictureShareItsHash)
{
    for (int seed : {11, 12, 13}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const VImage picture = smooth_picture(1200, 900, seed);
        const QString name = QStringLiteral("p%1").arg(seed);
        const std::optional<QString> original = compute_perceptual_hash(write(picture, name + QStringLiteral(".png")));
        ASSERT_TRUE(original.has_value());
        // The reduced copies are made from the picture in memory, so the half-size JPEG is
        // compressed once and not twice.
        const auto resized = [&](double factor) {
            return picture.resize(factor, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
        };
        const std::map<QString, QString> copies = {
            {QStringLiteral("half PNG"), write(resized(0.5), name + QStringLiteral("-half.png"))},
            {QStringLiteral("half JPEG"), write(resized(0.5), name + QStringLiteral("-half.jpg"))},
            {QStringLiteral("JPEG quality 70"),
             write(picture, name + QStringLiteral("-q70.jpg"), VImage::option()->set("Q", 70))},
        };
        for (const auto& [kind, file] : copies) {
            SCOPED_TRACE(kind.toStdString());
            // Full equality is asked for: one differing bit among the 64 fails the copy.
            EXPECT_EQ(compute_perceptual_hash(file), original);
        }
    }
}

TEST_F(ImageProbeFiles, DifferentPicturesHaveDifferentHashes)
{
    const VImage x = VImage::xyz(640, 480)[0];
    const VImage y = VImage::xyz(640, 480)[1];
    // The checkerboard has squares of 80 pixels, 8 across and 6 down: the parity of column plus
    // row number gives 0 or 1, scaled to 0 or 255. The bar is white on dark grey in columns 201 to
    // 299. The two ramps differ only in direction, so a hash that mixed up the axes could confuse
    // them.
    const std::map<QString, VImage> pictures = {
        {QStringLiteral("smooth 1.png"), smooth_picture(640, 480, 21)},
        {QStringLiteral("smooth 2.png"), smooth_picture(640, 480, 22)},
        {QStringLiteral("smooth 3.png"), smooth_picture(640, 480, 23)},
        {QStringLiteral("smooth 4.png"), smooth_picture(640, 480, 24)},
        {QStringLiteral("noise 1.png"), noise_picture(640, 480, 1)},
        {QStringLiteral("noise 2.png"), noise_picture(640, 480, 2)},
        {QStringLiteral("left-right ramp.png"), (x * (255.0 / 640)).cast(VIPS_FORMAT_UCHAR)},
        {QStringLiteral("top-bottom ramp.png"), (y * (255.0 / 480)).cast(VIPS_FORMAT_UCHAR)},
        {QStringLiteral("checkerboard.png"),
         (((x / 80).floor() + (y / 80).floor()).remainder_const({2}) * 255).cast(VIPS_FORMAT_UCHAR)},
        {QStringLiteral("bar.png"), ((x > 200) & (x < 300)).ifthenelse(255, 30).cast(VIPS_FORMAT_UCHAR)},
    };
    std::map<QString, QString> seen;
    for (const auto& [name, picture] : pictures) {
        const std::optional<QString> hash = compute_perceptual_hash(write(picture, name));
        ASSERT_TRUE(hash.has_value()) << name.toStdString();
        // When the hash is already in the map, emplace changes nothing and returns the earlier
        // entry, so the message can name the picture it collides with.
        const auto [where, fresh] = seen.emplace(*hash, name);
        EXPECT_TRUE(fresh) << name.toStdString() << " has the hash of " << where->second.toStdString();
    }
}

TEST_F(ImageProbeFiles, GreyAlphaAndSixteenBitFormsHashLikeThePlainPicture)
{
    // Grey levels are a luma of the colour; alpha is not looked at; 16-bit samples are
    // read at their 8 high bits.
    const VImage colour = smooth_picture(500, 400, 31);
    // The one-row matrix folds three bands into one. The cast drops the fraction, so adding 0.5
    // first rounds to the nearest level.
    const VImage luma = (colour.recomb(VImage::new_matrixv(3, 1, 0.299, 0.587, 0.114)) + 0.5).cast(VIPS_FORMAT_UCHAR);
    // Opacity rises from 0 at the left edge to 249 at the right. Blending this over a background
    // would darken or lighten one side and so disturb the hash.
    const VImage alpha = (VImage::xyz(500, 400)[0] * 0.5).cast(VIPS_FORMAT_UCHAR);
    // Multiplying by 257 repeats the byte in both halves: 200 becomes 51400, which is 0xc8c8, and
    // its high byte is 200 again. The arithmetic yields floating-point samples, hence the second
    // cast, and copy then labels the result as 16-bit colour or grey.
    const auto deep = [](const VImage& image, VipsInterpretation kind) {
        return (image.cast(VIPS_FORMAT_USHORT) * 257)
            .cast(VIPS_FORMAT_USHORT)
            .copy(VImage::option()->set("interpretation", kind));
    };
    const std::optional<QString> colour_hash = compute_perceptual_hash(write(colour, QStringLiteral("colour.png")));
    const std::optional<QString> grey_hash = compute_perceptual_hash(write(luma, QStringLiteral("grey.png")));
    ASSERT_TRUE(colour_hash.has_value());
    ASSERT_TRUE(grey_hash.has_value());

    // The first entry reuses the file written for colour_hash. It ties the two references
    // together, so the remaining variants are in effect compared with a single hash.
    const std::vector<std::pair<QString, std::optional<QString>>> variants = {
        // The colour picture itself hashes like its luma.
        {path(QStringLiteral("colour.png")), grey_hash},
        {write(colour.bandjoin_const({255}), QStringLiteral("opaque.png")), colour_hash},
        {write(colour.bandjoin(alpha), QStringLiteral("see-through.png")), colour_hash},
        {write(deep(colour, VIPS_INTERPRETATION_RGB16), QStringLiteral("colour 16-bit.png")), colour_hash},
        {write(luma.bandjoin(luma).bandjoin(luma), QStringLiteral("grey as rgb.png")), grey_hash},
        {write(luma.bandjoin(alpha), QStringLiteral("grey with alpha.png")), grey_hash},
        {write(deep(luma, VIPS_INTERPRETATION_GREY16), QStringLiteral("grey 16-bit.png")), grey_hash},
        {write(luma, QStringLiteral("grey.tif")), grey_hash},
    };
    for (const auto& [file, expected] : variants) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(compute_perceptual_hash(file), expected);
    }
}

TEST_F(ImageProbeFiles, FlatPicturesHaveNoHashWhateverTheirColourOrSize)
{
    const auto solid = [](int width, int height, std::vector<double> colour) {
        // The number of values in the colour decides the number of bands: three make an RGB
        // picture, one a grey picture. Each value is added to its own band of a black image.
        return (VImage::black(width, height, VImage::option()->set("bands", static_cast<int>(colour.size()))) + colour)
            .cast(VIPS_FORMAT_UCHAR);
    };
    const std::vector<QString> flat = {
        write(solid(32, 32, {255, 0, 0}), QStringLiteral("red.png")),
        write(solid(32, 32, {0, 0, 255}), QStringLiteral("blue.png")),
        write(solid(32, 32, {0, 255, 0}), QStringLiteral("green.png")),
        write(solid(1600, 1200, {255, 255, 255}), QStringLiteral("white.png")),
        write(solid(1, 1, {255}), QStringLiteral("white dot.png")),
        write(solid(1, 1, {0}), QStringLiteral("black dot.png")),
        write(solid(300, 200, {40, 90, 200}), QStringLiteral("sky.jpg"), VImage::option()->set("Q", 60)),
    };
    for (const QString& file : flat) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_NE(get_image_resolution(file), std::make_pair(0, 0)) << "the file is a readable picture";
        EXPECT_EQ(compute_perceptual_hash(file), std::nullopt);
    }
    // A soft gradient of a few grey levels is a layout of its own.
    const VImage ramp = (VImage::xyz(400, 300)[0] / 400.0 * 12.0 + 120.0).cast(VIPS_FORMAT_UCHAR);
    EXPECT_TRUE(compute_perceptual_hash(write(ramp, QStringLiteral("ramp.png"))).has_value());
}

TEST_F(ImageProbeFiles, TinyPicturesAreScaledUp)
{
    const QString small = write(noise_picture(5, 3, 4), QStringLiteral("small.png"));
    EXPECT_EQ(get_image_resolution(small), std::make_pair(5, 3));
    const std::optional<QString> hash = compute_perceptual_hash(small);
    ASSERT_TRUE(hash.has_value());
    // This is the hash with only the first bit set, the pattern of a flat square. A different
    // value shows that the detail of the 15 pixels survived the enlargement.
    EXPECT_NE(*hash, QStringLiteral("8000000000000000"));
}

TEST_F(ImageProbeFiles, ReducedSizeDecodingKeepsTheHash)
{
    // Big enough for the JPEG and WebP decoders to shrink while decoding.
    const VImage picture = smooth_picture(2400, 1100, 41);
    for (const QString& name : {QStringLiteral("big.jpg"), QStringLiteral("big.webp")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = write(picture, name, VImage::option()->set("Q", 90));
        const std::optional<QString> reduced = compute_perceptual_hash(file, PhashDecode::SHRINK_ON_LOAD);
        ASSERT_TRUE(reduced.has_value());
        EXPECT_EQ(reduced, compute_perceptual_hash(file, PhashDecode::FULL_RESOLUTION));
    }
}

TEST_F(ImageProbeFiles, NamesWithBracketsSpacesAndNonAsciiLetters)
{
    const VImage picture = smooth_picture(300, 200, 51);
    const std::optional<QString> plain = compute_perceptual_hash(write(picture, QStringLiteral("plain.png")));
    ASSERT_TRUE(plain.has_value());
    for (const QString& name : {QStringLiteral("holiday [1].png"), QStringLiteral("x[Q=5].png"),
                                QStringLiteral("r\u00e9sum\u00e9 \u00fc \u5199\u771f.png")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = path(name);
        // The copy puts the bytes under the new name without libvips, whose file names can carry
        // options in brackets. That way only the reading side has to cope with the name.
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("plain.png")), file));
        EXPECT_EQ(get_image_resolution(file), std::make_pair(300, 200));
        EXPECT_EQ(compute_perceptual_hash(file), plain);
    }
}

TEST_F(ImageProbeFiles, ConcurrentCallsGiveTheSequentialAnswers)
{
    // The order matters to the two assertions below: the first file must have a hash and the last
    // must have none, so that the threads are compared on both kinds of answer.
    std::vector<QString> files = {
        write(smooth_picture(1800, 1200, 61), QStringLiteral("a.jpg")),
        write(smooth_picture(1300, 900, 62), QStringLiteral("b.png")),
        write(smooth_picture(1600, 1100, 63), QStringLiteral("c.webp")),
        write(noise_picture(300, 300, 64), QStringLiteral("d.gif")),
        write(smooth_picture(700, 500, 65), QStringLiteral("e.tif")),
        write_bytes(QStringLiteral("f.jpg"), QByteArrayLiteral("no picture here")),
    };
    using Answer = std::pair<std::pair<int, int>, std::optional<QString>>;
    std::vector<Answer> sequential;
    for (const QString& file : files) {
        sequential.emplace_back(get_image_resolution(file), compute_perceptual_hash(file));
    }
    ASSERT_TRUE(sequential.front().second.has_value());
    ASSERT_FALSE(sequential.back().second.has_value());

    constexpr int THREADS = 4;
    constexpr int ROUNDS = 3;
    // Sized before the threads start and not resized afterwards. Each thread appends only to its
    // own inner vector, so no lock is needed.
    std::vector<std::vector<std::pair<std::size_t, Answer>>> answers(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The thread number is captured by value because the loop changes t while earlier threads
        // run. The rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Each thread walks the files from a different starting point, so different
            // formats are decoded at the same time.
            for (int round = 0; round < ROUNDS; ++round) {
                for (std::size_t i = 0; i < files.size(); ++i) {
                    // With 6 files, thread 3 visits 3, 4, 5, 0, 1, 2. The index is stored beside
                    // the answer so that it can be matched with the sequential one later.
                    const std::size_t index = (i + static_cast<std::size_t>(t)) % files.size();
                    answers[static_cast<std::size_t>(t)].emplace_back(
                        index, Answer{get_image_resolution(files[index]), compute_perceptual_hash(files[index])});
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& per_thread : answers) {
        // 6 files in 3 rounds make 18 answers per thread. The comparison waits until the threads
        // are joined, so the vectors are no longer being written.
        ASSERT_EQ(per_thread.size(), files.size() * ROUNDS);
        for (const auto& [index, answer] : per_thread) {
            SCOPED_TRACE(files[index].toStdString());
            EXPECT_EQ(answer, sequential[index]);
        }
    }
}

} // namespace
} // namespace korvane
