#include "app/container.h"
#include "fixtures/test_environment.h"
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

// Every page at the smallest window the program allows, in the real style sheet: a label
// or button that gets less width than its text needs shows a cut word, which no user can
// read and no tooltip explains. Long paths are elided on purpose and wrapped labels flow.
class SmallestWindowTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        app_paths::override_resource_dir(QStringLiteral(KORVANE_SOURCE_DIR "/resources"));
        theme::apply(Theme::DARK);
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

TEST_P(SmallestWindowTest, NoLabelOrButtonIsCut)
{
    MainWindow window(*container);
    window.resize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString id = QString::fromLatin1(GetParam());
    window.navigate(id);
    BasePage* page = window.page(id);
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT)) << "the page fits the window";

    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page) || scrolls_sideways(widget, page))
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
}

INSTANTIATE_TEST_SUITE_P(EveryPage, SmallestWindowTest,
                         ::testing::Values("dashboard", "download_center", "media_library", "image_organizer",
                                           "duplicate_files", "small_images", "image_compression", "file_organizer",
                                           "system_cleaner", "queue", "history", "settings", "about"));

} // namespace
} // namespace korvane
