#include "app/container.h"
#include "fixtures/test_environment.h"
#include "fixtures/widget_overlaps.h"
#include "infrastructure/app_paths.h"
#include "presentation/components/elided_label.h"
#include "presentation/main_window.h"
#include "presentation/pages/base_page.h"
#include "presentation/theme.h"
#include "presentation/window_geometry.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace korvane {
namespace {

// Whether `widget` sits in a scroll area that can scroll sideways to show what it holds.
bool scrolls_sideways(const QWidget* widget, const QWidget* page)
{
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != page; up = up->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(up))
            return area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    }
    return false;
}

struct WindowCase {
    const char* page;
    Theme theme;
    QSize size;
};

// Every page at the smallest window the program allows and at a large one, in both style
// sheets: a label or button that gets less width than its text needs shows a cut word,
// which no user can read and no tooltip explains, and two controls drawn over each other
// hide one another. Long paths are elided on purpose and wrapped labels flow.
class WindowSizeTest : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override
    {
        app_paths::override_resource_dir(QStringLiteral(KORVANE_SOURCE_DIR "/resources"));
        theme::apply(GetParam().theme);
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
    }
    void TearDown() override
    {
        container->close();
        qApp->setStyleSheet(QString());
        app_paths::override_resource_dir(QString());
    }

    std::unique_ptr<AppContainer> container;
};

TEST_P(WindowSizeTest, NothingIsCutOrDrawnOverAnotherControl)
{
    const WindowCase& c = GetParam();
    MainWindow window(*container);
    window.resize(c.size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString id = QString::fromLatin1(c.page);
    window.navigate(id);
    BasePage* page = window.page(id);
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), c.size) << "the page fits the window";

    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page))
            continue;
        if (scrolls_sideways(widget, page))
            continue;
        int needed = 0;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A picture label has no text to cut.
            if (label->wordWrap() || qobject_cast<ElidedLabel*>(label) != nullptr || label->text().isEmpty())
                continue;
            needed = label->minimumSizeHint().width();
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            needed = button->sizeHint().width();
            text = button->text();
        } else {
            continue;
        }
        EXPECT_GE(widget->width(), needed) << "\"" << text.toStdString() << "\" is cut";
    }

    const QStringList overlaps = test::overlapping_controls(page);
    EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(QLatin1Char('\n')).toStdString();
}

std::vector<WindowCase> every_page_theme_and_size()
{
    const char* pages[] = {"dashboard",    "download_center",   "media_library",  "image_organizer", "duplicate_files",
                           "small_images", "image_compression", "file_organizer", "system_cleaner",  "queue",
                           "history",      "settings",          "about"};
    std::vector<WindowCase> cases;
    for (const char* page : pages) {
        for (const Theme theme : {Theme::DARK, Theme::LIGHT}) {
            for (const QSize size : {QSize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT), QSize(1600, 1000)})
                cases.push_back({page, theme, size});
        }
    }
    return cases;
}

std::string case_name(const ::testing::TestParamInfo<WindowCase>& info)
{
    return std::string(info.param.page) + (info.param.theme == Theme::DARK ? "_dark_" : "_light_")
           + std::to_string(info.param.size.width()) + "x" + std::to_string(info.param.size.height());
}

INSTANTIATE_TEST_SUITE_P(EveryPage, WindowSizeTest, ::testing::ValuesIn(every_page_theme_and_size()), case_name);

} // namespace
} // namespace korvane
