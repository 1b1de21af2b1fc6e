/*
 * Checks the program's line icons by rendering them and examining the pixels, and by reading the
 * SVG text behind them. Small helpers turn an icon into a plain image, add up its coverage and
 * compare its colours; the tests run them over the names icon_names() returns, so a newly added
 * drawing is covered without further work. Other tests pin down the icon cache through QIcon cache
 * keys. The last part puts message boxes under LineIconStyle and compares their icons with the
 * same drawings and with the stock Fusion ones.
 */
#include "presentation/components/navigation.h"
#include "presentation/icons/nav_icons.h"
#include "presentation/line_icon_style.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QRectF>
#include <QStyleFactory>
#include <QSvgRenderer>

#include <memory>
#include <set>

namespace korvane {
namespace {

// The unpremultiplied format matters: colour channels can be compared with the requested colour
// directly, without first dividing by alpha. It also fixes the layout to four bytes a pixel, which
// the comparison of raw bytes relies on.
QImage image_of(const QIcon& icon, int size)
{
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Coverage in whole pixels: anti-aliased curves leave few fully solid pixels, so the
// amount of ink is the sum of the alpha channel.
double ink(const QImage& image)
{
    double total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A solid pixel adds 1, one with alpha 51 adds 0.2 and an empty one nothing.
            total += qAlpha(image.pixel(x, y)) / 255.0;
        }
    }
    return total;
}

// Every painted pixel must be the requested colour. Where strokes overlap, 8-bit
// premultiplied blending drifts by a few levels, and faint edge pixels lose precision
// when un-premultiplied, so the tolerance grows as alpha falls. A wrong colour is off
// by dozens of levels.
void expect_only_colour(const QImage& image, const QColor& colour, const QString& what)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int alpha = qAlpha(pixel);
            // A fully transparent pixel has no meaningful colour, and skipping it also keeps the
            // division below from dividing by zero.
            if (alpha == 0) {
                continue;
            }
            // Integer division: a solid pixel gives 8 + 1 = 9 levels, alpha 51 gives 8 + 5 = 13,
            // and alpha 5 gives 8 + 51 = 59. At alpha 1 the tolerance is 263, so such a pixel
            // passes whatever its colour.
            const int tolerance = 8 + 255 / alpha;
            // A failed ASSERT leaves this helper only, not the test that called it. It stops at
            // the first bad pixel and so avoids hundreds of messages for one wrong icon.
            ASSERT_NEAR(qRed(pixel), colour.red(), tolerance) << what.toStdString() << " at " << x << "," << y;
            ASSERT_NEAR(qGreen(pixel), colour.green(), tolerance) << what.toStdString() << " at " << x << "," << y;
            ASSERT_NEAR(qBlue(pixel), colour.blue(), tolerance) << what.toStdString() << " at " << x << "," << y;
        }
    }
}

// An added or removed icon has to be entered in this list too.
TEST(NavIcons, SetHoldsExactlyTheNamesThePagesUse)
{
    const QStringList expected = {
        QStringLiteral("dashboard"),
        QStringLiteral("image_organizer"),
        QStringLiteral("duplicate_files"),
        QStringLiteral("image_compression"),
        QStringLiteral("small_images"),
        QStringLiteral("file_organizer"),
        QStringLiteral("download_center"),
        QStringLiteral("system_cleaner"),
        QStringLiteral("queue"),
        QStringLiteral("history"),
        QStringLiteral("settings"),
        QStringLiteral("about"),
        QStringLiteral("media_library"),
        QStringLiteral("message_information"),
        QStringLiteral("message_warning"),
        QStringLiteral("message_critical"),
        QStringLiteral("message_question"),
        QStringLiteral("listen"),
        QStringLiteral("online_playlist"),
        QStringLiteral("offline_playlist"),
        QStringLiteral("panel_open"),
        QStringLiteral("panel_close"),
        QStringLiteral("play"),
        QStringLiteral("pause"),
        QStringLiteral("previous"),
        QStringLiteral("next"),
        QStringLiteral("shuffle"),
        QStringLiteral("repeat"),
        QStringLiteral("repeat_one"),
        QStringLiteral("volume"),
        QStringLiteral("music_note"),
        QStringLiteral("remove"),
    };
    QStringList names = icon_names();
    // Three checks together prove the sets equal: same length, no name twice, and each expected
    // name present. Without the length check an extra icon would go unnoticed. The length is
    // compared before removeDuplicates(), which changes the list and returns how many it dropped.
    EXPECT_EQ(names.size(), expected.size());
    EXPECT_EQ(names.removeDuplicates(), 0);
    for (const QString& name : expected) {
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    }
}

TEST(NavIcons, EveryNavigationEntryHasADrawingOfItsOwn)
{
    // An entry naming an icon outside the set would silently get the fallback drawing.
    std::set<QString> used;
    for (const NavEntry& entry : NAV_ITEMS) {
        const QString name = QString::fromLatin1(entry.icon);
        EXPECT_TRUE(icon_names().contains(name)) << entry.page_id;
        // insert() reports false in second when the name was there already, which means two
        // entries share an icon.
        EXPECT_TRUE(used.insert(name).second) << entry.page_id << " borrows the icon " << entry.icon;
    }
}

TEST(NavIcons, EveryDrawingIsAValidLineIconOnTheSharedGrid)
{
    for (const QString& name : icon_names()) {
        SCOPED_TRACE(name.toStdString());
        const QString svg = icon_svg(name);
        QSvgRenderer renderer(svg.toUtf8());
        ASSERT_TRUE(renderer.isValid());
        // The shared grid is 24 by 24 units. A drawing on another grid would be scaled differently
        // and its strokes would come out thicker or thinner than its neighbours'.
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));
        EXPECT_TRUE(svg.contains(QLatin1String(R"(fill="none")")));
        EXPECT_TRUE(svg.contains(QLatin1String(R"(stroke-width="2")")));
        EXPECT_TRUE(svg.contains(QLatin1String(R"(stroke="#c8d0e0")")));
        EXPECT_TRUE(svg.contains(QLatin1String(R"(stroke-linecap="round")")));
        EXPECT_TRUE(svg.contains(QLatin1String(R"(stroke-linejoin="round")")));
        // The only colour in the document is the one icon() replaces.
        EXPECT_EQ(svg.count(QLatin1Char('#')), svg.count(DEFAULT_ICON_COLOR));
    }
}

TEST(NavIcons, EveryIconRendersInTheColourAskedFor)
{
    // The last colour is not one of the named constants, which shows that an arbitrary colour
    // works too.
    const QString colours[] = {
        QString(DEFAULT_ICON_COLOR),
        QString(ACTIVE_ICON_COLOR),
        QString(INACTIVE_ICON_COLOR),
        QStringLiteral("#20c070"),
    };
    for (const QString& colour : colours) {
        for (const QString& name : icon_names()) {
            const QString what = name % QLatin1Char(' ') % colour;
            SCOPED_TRACE(what.toStdString());
            const QIcon rendered = icon(name, 20, colour);
            ASSERT_FALSE(rendered.isNull());
            const QImage image = image_of(rendered, 20);
            ASSERT_EQ(image.size(), QSize(20, 20));
            // The sparsest drawings (the list, the download arrow) lay down about sixty
            // pixels of ink at this size; a broken or clipped-away drawing lays down little or none.
            EXPECT_GT(ink(image), 40.0);
            expect_only_colour(image, QColor(colour), what);
        }
    }
}

TEST(NavIcons, DrawingsKeepClearOfTheFrame)
{
    // A stroke that reached the edge would be cut off flat by the frame.
    for (const QString& name : icon_names()) {
        // Size 24 makes one pixel equal one grid unit, so the outermost rows and columns are
        // pixels 0 and 23. With a stroke 2 units wide, a vertical line at x = 2 covers 1 to 3 and
        // passes; at x = 1 it covers 0 to 2 and fails.
        const QImage image = image_of(icon(name, 24), 24);
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(qAlpha(image.pixel(i, 0)), 0) << name.toStdString() << " top " << i;
            EXPECT_EQ(qAlpha(image.pixel(i, 23)), 0) << name.toStdString() << " bottom " << i;
            EXPECT_EQ(qAlpha(image.pixel(0, i)), 0) << name.toStdString() << " left " << i;
            EXPECT_EQ(qAlpha(image.pixel(23, i)), 0) << name.toStdString() << " right " << i;
        }
    }
}

TEST(NavIcons, NoTwoNamesShareADrawing)
{
    std::set<QByteArray> seen;
    for (const QString& name : icon_names()) {
        const QImage image = image_of(icon(name, 32), 32);
        // QByteArray copies the bytes, so the set's keys stay valid after the image is gone. The
        // icons share the default colour, so a difference in bytes comes from the shape. Comparing
        // whole images catches a drawing copied under a second name, though not one that is merely
        // similar.
        const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_TRUE(seen.insert(pixels).second) << name.toStdString();
    }
}

TEST(NavIcons, RecolouringReplacesTheStoredColourEverywhere)
{
    const QString red = QStringLiteral("#ff0000");
    const QImage recoloured = image_of(icon(QStringLiteral("settings"), 20, red), 20);
    const QImage stored = image_of(icon(QStringLiteral("settings"), 20), 20);
    // Same shape, different paint.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Alpha must match exactly, with no tolerance, because the colour has no influence on
            // coverage. A difference would mean the replacement had altered the drawing itself.
            ASSERT_EQ(qAlpha(recoloured.pixel(x, y)), qAlpha(stored.pixel(x, y))) << x << "," << y;
        }
    }
    expect_only_colour(recoloured, QColor(red), red);
    expect_only_colour(stored, QColor(QString(DEFAULT_ICON_COLOR)), QString(DEFAULT_ICON_COLOR));
}

TEST(NavIcons, UnknownNameDrawsTheAboutIconUnderItsOwnKey)
{
    EXPECT_EQ(icon_svg(QStringLiteral("no_such_icon")), icon_svg(QStringLiteral("about")));
    // A null name takes the same fallback as an unknown one.
    EXPECT_EQ(icon_svg(QString()), icon_svg(QStringLiteral("about")));

    const QIcon about = icon(QStringLiteral("about"), 20, QString(ACTIVE_ICON_COLOR));
    const QIcon unknown = icon(QStringLiteral("no_such_icon"), 20, QString(ACTIVE_ICON_COLOR));
    EXPECT_EQ(image_of(unknown, 20), image_of(about, 20));
    // Cached as its own entry, not as an alias of "about".
    EXPECT_NE(unknown.cacheKey(), about.cacheKey());
    // Asking again must return the cached icon, so the fallback isn't rendered anew on each
    // request.
    EXPECT_EQ(icon(QStringLiteral("no_such_icon"), 20, QString(ACTIVE_ICON_COLOR)).cacheKey(), unknown.cacheKey());
}

TEST(NavIcons, CacheIsKeyedByNameSizeAndColour)
{
    struct Case {
        const char* name;
        int size;
        const char* colour;
    };
    const Case base{"history", 20, "#9aa3bf"};
    // Each case differs from the base in a single field, so a cache key that left that field out
    // would return the base icon and fail here.
    const Case others[] = {
        {"queue", 20, "#9aa3bf"},
        {"history", 18, "#9aa3bf"},
        {"history", 20, "#ff8fa3"},
        // Colours are keys as given; no case folding.
        {"history", 20, "#9AA3BF"},
    };
    const auto fetch = [](const Case& c) { return icon(QLatin1String(c.name), c.size, QLatin1String(c.colour)); };

    const QIcon first = fetch(base);
    EXPECT_EQ(fetch(base).cacheKey(), first.cacheKey());
    for (const Case& other : others) {
        const QIcon different = fetch(other);
        // QIcon copies share a cache key, while separately made icons have different ones, so the
        // key tells a cache hit from a new rendering even when the pixels are equal, as in the
        // case that differs only in letter case.
        EXPECT_NE(different.cacheKey(), first.cacheKey()) << other.name << ":" << other.size << ":" << other.colour;
        EXPECT_EQ(fetch(other).cacheKey(), different.cacheKey())
            << other.name << ":" << other.size << ":" << other.colour;
    }
}

TEST(NavIcons, IconIsRenderedAtTheSizeAskedFor)
{
    for (const int size : {16, 18, 20, 32, 48}) {
        const QIcon rendered = icon(QStringLiteral("dashboard"), size);
        const QList<QSize> sizes = rendered.availableSizes();
        // Exactly one size means the icon holds a single pixmap made for the request, not a set
        // from which Qt would pick and scale.
        ASSERT_EQ(sizes.size(), 1) << size;
        EXPECT_EQ(sizes.first(), QSize(size, size));
        EXPECT_GT(ink(image_of(rendered, size)), 0.0) << size;
    }
}

} // namespace
} // namespace korvane

namespace korvane {
namespace {

// Drops the colour and keeps the coverage, so two drawings in different colours compare equal when
// their shapes match.
QImage alpha_of(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_Alpha8); }

TEST(LineIconStyleTest, MessageBoxesShowTheProgramsLineIcons)
{
    LineIconStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    // A second Fusion object for the comparisons, independent of the one handed to the style under
    // test.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // Taken from the style and not written as a number, so the expected size follows the metric
    // the message boxes use.
    const int size = style.pixelMetric(QStyle::PM_MessageBoxIconSize);
    struct Case {
        QMessageBox::Icon kind;
        const char* drawing;
    };
    std::set<QRgb> colours;
    for (const Case& c :
         {Case{QMessageBox::Information, "message_information"}, Case{QMessageBox::Warning, "message_warning"},
          Case{QMessageBox::Critical, "message_critical"}, Case{QMessageBox::Question, "message_question"}}) {
        SCOPED_TRACE(c.drawing);
        QMessageBox box;
        box.setStyle(&style);
        box.setIcon(c.kind);
        const QPixmap shown = box.iconPixmap();
        ASSERT_EQ(shown.size(), QSize(size, size));
        // The drawing's shape, in a colour of its kind's own.
        EXPECT_EQ(alpha_of(shown), alpha_of(icon(QLatin1String(c.drawing), size).pixmap(size, size)));
        QMessageBox stock;
        stock.setStyle(fusion.get());
        stock.setIcon(c.kind);
        // The shape must also differ from Fusion's own; otherwise a style that replaced nothing
        // could go unnoticed.
        EXPECT_NE(alpha_of(shown), alpha_of(stock.iconPixmap()));
        const QImage image = shown.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Only solid pixels are collected. Soft edges can be a few levels off after
                // conversion and would add colours that no one chose. The final count of four then
                // needs one colour per kind: two kinds sharing one would give three, and a kind
                // drawn in two would give five.
                if (qAlpha(image.pixel(x, y)) == 255)
                    colours.insert(image.pixel(x, y));
            }
        }
    }
    EXPECT_EQ(colours.size(), 4U) << "each kind of message has its own colour";

    // Every other icon is the base style's.
    const QImage folder = style.standardIcon(QStyle::SP_DirIcon).pixmap(16, 16).toImage();
    EXPECT_EQ(folder, fusion->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16).toImage());
}

} // namespace
} // namespace korvane
