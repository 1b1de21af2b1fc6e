#include "infrastructure/app_paths.h"
#include "presentation/media/player_button.h"
#include "presentation/media/track_list_model.h"
#include "presentation/media/track_row_delegate.h"
#include "presentation/media/transport_bar.h"
#include "presentation/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace korvane {
namespace {

double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of `area` has against the colour most of it has: what a
// reader gets from the text drawn there.
double ink_contrast(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000U];
    const QRgb ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->first;
    double best = 1.0;
    for (const auto& [colour, count] : counts) {
        (void)count;
        best = std::max(best, contrast(colour, ground));
    }
    return best;
}

class TrackRowColoursTest : public ::testing::TestWithParam<Theme> {
protected:
    void SetUp() override
    {
        app_paths::override_resource_dir(QStringLiteral(KORVANE_SOURCE_DIR "/resources"));
        theme::apply(GetParam());
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_P(TrackRowColoursTest, TitlesAndTheBadgeReadClearlyOnThePage)
{
    // The page behind the list, as the window draws it, and the list as the playlist panel
    // names it: the delegate's colours come from the style sheet through the view.
    QWidget page;
    page.setObjectName(QStringLiteral("contentArea"));
    page.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QListView(&page);
    view->setObjectName(QStringLiteral("playlistScroll"));
    layout->addWidget(view);
    TrackListModel model;
    TrackRowDelegate delegate(TrackRowDelegate::Kind::PLAYLIST);
    view->setModel(&model);
    view->setItemDelegate(&delegate);
    std::vector<MediaItem> items(2);
    items[0].id = 1;
    items[0].title = QStringLiteral("Wide Open Morning Title");
    items[0].channel = QStringLiteral("Some Channel");
    items[1].id = 2;
    items[1].title = QStringLiteral("Second Track Here");
    model.set_items(items);
    model.set_playing_key(model.index(1).data(TrackListModel::KeyRole).toString());
    page.resize(640, 2 * TrackRowDelegate::PLAYLIST_ROW_HEIGHT + 20);
    page.show();
    QApplication::processEvents();
    const QImage shot = page.grab().toImage();

    const QRect plain = view->visualRect(model.index(0)).translated(view->viewport()->mapTo(&page, QPoint()));
    const QRect playing = view->visualRect(model.index(1)).translated(view->viewport()->mapTo(&page, QPoint()));
    // The title's half of the text column: right of the picture, left of the remove button.
    const auto title_area = [](const QRect& row) {
        return QRect(row.left() + 84, row.top() + 10, 260, row.height() / 2 - 12);
    };
    EXPECT_GE(ink_contrast(shot, title_area(plain)), 4.5) << "a title must read on the page";
    EXPECT_GE(ink_contrast(shot, title_area(playing).translated(76 + 12, 0)), 3.0) << "the playing title";

    // The two themes do not share the title colour: each takes its own from its sheet.
    const TrackRowDelegate::Colours colours = TrackRowDelegate::colours_of(view->palette());
    const QColor window_text = GetParam() == Theme::LIGHT ? QColor(0x11, 0x12, 0x18) : QColor(0xe6, 0xe9, 0xf2);
    EXPECT_EQ(colours.text, window_text);
    EXPECT_GE(contrast(colours.muted.rgb(), colours.frame.rgb()), 3.0) << "muted texts on a hovered row";
}

TEST_P(TrackRowColoursTest, TransportDrawingsTakeTheThemeColoursAndTheCheckedOneWhenOn)
{
    TransportBar bar;
    bar.resize(900, 80);
    bar.show();
    QApplication::processEvents();
    PlayerButton* repeat = bar.repeat_button();
    // The sheet's colours reach the drawing: off and on differ, and neither is the stored
    // grey of the light theme's white background.
    EXPECT_NE(repeat->icon_color(), repeat->checked_icon_color());
    const QImage off = repeat->icon().pixmap(18, QIcon::Normal, QIcon::Off).toImage();
    bar.set_repeat(RepeatMode::ALL);
    const QImage on = repeat->icon().pixmap(18, QIcon::Normal, QIcon::On).toImage();
    EXPECT_TRUE(repeat->isChecked());
    EXPECT_NE(off, on);
    if (GetParam() == Theme::LIGHT) {
        EXPECT_GE(contrast(repeat->icon_color().rgb(), qRgb(0xff, 0xff, 0xff)), 4.5);
    }
}

INSTANTIATE_TEST_SUITE_P(BothThemes, TrackRowColoursTest, ::testing::Values(Theme::DARK, Theme::LIGHT),
                         [](const auto& info) { return info.param == Theme::LIGHT ? "light" : "dark"; });

} // namespace
} // namespace korvane
