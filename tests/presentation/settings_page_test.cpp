/*
 * Follows settings from storage to the controls of a SettingsPage and back, using an AppContainer
 * built on a temporary data folder. A test usually stores settings, builds the page, changes
 * controls and saves through click_save, then reads the result from the settings service. The
 * theme tests compare the application's style sheet with two tiny sheets written by the fixture,
 * while the ThemeFiles tests read the project's own sheets. The resource folder override and the
 * style sheet are shared by the whole process, so whatever a test leaves there reaches the tests
 * after it.
 */
#include "app/container.h"
#include "application/services/settings_service.h"
#include "fixtures/event_loop.h"
#include "fixtures/modal_answer.h"
#include "fixtures/test_environment.h"
#include "infrastructure/app_paths.h"
#include "presentation/pages/settings_page.h"
#include "presentation/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

namespace korvane {
namespace {

using test::answer_next_modal;
using test::press;

// Two tiny style sheets in a resource folder of the test's own, so the applied sheet
// tells which theme is in force.
const QString DARK_SHEET = QStringLiteral("#settingsCard { background: #151a2e; }");
const QString LIGHT_SHEET = QStringLiteral("#settingsCard { background: #f1f2f6; }");

// SetUp builds the container but no page, so that each test can store the values it needs before
// the page reads them.
class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = test::make_temp_dir(QStringLiteral("resources"));
        test::write_file(QDir(resources).filePath(QStringLiteral("dark_theme.qss")), DARK_SHEET.toUtf8());
        test::write_file(QDir(resources).filePath(QStringLiteral("light_theme.qss")), LIGHT_SHEET.toUtf8());
        // Set before the container is built, so that a sheet loaded from here on comes from the
        // test's folder.
        app_paths::override_resource_dir(resources);
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
    }

    void TearDown() override
    {
        // The page was built on the container, so it has to go before the container is closed.
        page.reset();
        container->close();
        // The sheet belongs to the QApplication, which outlives the fixture. Left in place it
        // would style the widgets of later tests.
        qApp->setStyleSheet(QString());
        app_paths::override_resource_dir(QString());
    }

    // Saves a whole AppSettings, not single fields. To change one value and keep the rest, start
    // from stored().
    void store(const AppSettings& settings) { container->settings_service().save(settings); }
    AppSettings stored() const { return container->settings_service().get(); }
    // May be called again in the same test: the new page is built first, and only then is the old
    // one destroyed.
    void make_page() { page = std::make_unique<SettingsPage>(*container); }

    // Clicks "Save Settings" and answers the confirmation, which must be the one promised.
    void click_save()
    {
        // The answer has to be arranged before the click, because the confirmation is modal and
        // the click does not return until it is closed.
        const auto seen = answer_next_modal(press(QStringLiteral("OK")));
        QTest::mouseClick(page->save_button(), Qt::LeftButton);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(seen->shown);
        EXPECT_EQ(seen->title, QStringLiteral("Saved"));
        EXPECT_EQ(seen->text, QStringLiteral("Settings saved successfully."));
    }

    QString resources;
    std::unique_ptr<AppContainer> container;
    // Declared after the container, so the order of destruction also drops the page first.
    std::unique_ptr<SettingsPage> page;
};

TEST_F(SettingsPageTest, ShowsStoredValuesAndTheReadOnlyOnes)
{
    AppSettings settings;
    // Startup, theme, language and the limit of 5 all differ from the defaults (Normal, Dark, EN
    // and 3), so a page that ignored the stored values would fail here.
    settings.startup_behaviour = StartupBehaviour::MAXIMIZED;
    settings.theme = Theme::LIGHT;
    settings.language = Language::AR;
    settings.download_concurrent_limit = 5;
    settings.download_speed_limit_kbps = 500;
    settings.thread_count = 6;
    settings.gpu_enabled = true;
    settings.image_quality = 72;
    settings.default_download_folder = QStringLiteral("/srv/downloads");
    store(settings);
    make_page();

    EXPECT_EQ(page->startup_box()->currentText(), QStringLiteral("Maximized"));
    EXPECT_EQ(page->theme_box()->currentText(), QStringLiteral("Light"));
    EXPECT_EQ(page->language_box()->currentText(), QStringLiteral("AR"));
    EXPECT_EQ(page->parallel_downloads_box()->value(), 5);
    EXPECT_EQ(page->speed_limit_box()->text(), QStringLiteral("500 KB/s"));

    // The read-only values are labels that share one object name. Gathering their texts first lets
    // the checks below ignore where each one stands on the page.
    QStringList meta;
    for (const QLabel* label : page->findChildren<QLabel*>(QStringLiteral("cardMeta")))
        meta << label->text();
    EXPECT_TRUE(meta.contains(app_paths::get_app_data_folder()));
    // The stored thread count and GPU flag are never used, so what is shown is what runs.
    EXPECT_TRUE(meta.contains(QStringLiteral("%1 (one per processor thread of this computer)")
                                  .arg(std::max(1, QThread::idealThreadCount()))));
    EXPECT_TRUE(meta.contains(QStringLiteral("Not used: videos are converted on the processor (x264)")));
    EXPECT_FALSE(meta.contains(QStringLiteral("Enabled")));
    EXPECT_TRUE(meta.contains(QStringLiteral("72")));
    EXPECT_TRUE(meta.contains(QStringLiteral("/srv/downloads")));
    EXPECT_TRUE(
        meta.contains(QStringLiteral("These values are managed by the application and shown for reference only.")));
    EXPECT_EQ(page->findChildren<QFrame*>(QStringLiteral("settingsCard")).size(), 4);

    // Compared as a whole list, so the order and the number of the entries are fixed along with
    // their words.
    QStringList entries;
    for (int n = 0; n < page->startup_box()->count(); ++n)
        entries << page->startup_box()->itemText(n);
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Normal"), QStringLiteral("Minimized"), QStringLiteral("Maximized")}));
}

TEST_F(SettingsPageTest, DownloadToolsCardShowsTheProgramsInUseWithTheirVersions)
{
    make_page();
    ASSERT_EQ(page->tool_labels().size(), 4);
    // Building the page does not wait for the tools: the label starts with a waiting text, and the
    // result replaces it after the page is shown. That is why the test polls, for up to 30
    // seconds, before it reads the version.
    EXPECT_EQ(page->tool_labels().first()->text(), QStringLiteral("Checking\u2026"));
    page->show();
    ASSERT_TRUE(test::wait_until(
        [&] { return page->tool_labels().first()->text() != QStringLiteral("Checking\u2026"); }, 30000));
    // The real yt-dlp and FFmpeg of this machine, with their versions; the path on hover.
    QProcess ytdlp;
    // The expected version comes from running the program itself, so the test holds for whichever
    // one is installed. It needs yt-dlp on the PATH. Trimming drops the line end of the output.
    ytdlp.start(QStringLiteral("yt-dlp"), {QStringLiteral("--version")});
    ASSERT_TRUE(ytdlp.waitForFinished(30000));
    const QString version = QString::fromLatin1(ytdlp.readAllStandardOutput()).trimmed();
    EXPECT_EQ(page->tool_labels().at(0)->text(), version + QStringLiteral(" \u00b7 on PATH"));
    EXPECT_EQ(page->tool_labels().at(0)->toolTip(), QStandardPaths::findExecutable(QStringLiteral("yt-dlp")));
    EXPECT_TRUE(page->tool_labels().at(1)->toolTip().endsWith(QStringLiteral("/ffmpeg")));
    EXPECT_TRUE(page->tool_labels().at(2)->toolTip().endsWith(QStringLiteral("/ffprobe")));
    // The text comes from another program's output, so it must not be read as markup.
    EXPECT_EQ(page->tool_labels().at(0)->textFormat(), Qt::PlainText);
}

TEST_F(SettingsPageTest, OutOfRangeNumbersAreShownClampedAndSavedAsShown)
{
    struct Case {
        int stored_limit;
        int stored_speed;
        int shown_limit;
        // A text and not a number, because a limit of 0 is shown as a word.
        const char* shown_speed;
        int saved_speed;
    };
    // The parallel downloads are held to 1 through 10: 0 and -3 become 1, and 25 becomes 10. The
    // speed is held to 0 through 102400: -5 becomes 0, shown as "Unlimited", and 999999 becomes
    // 102400. Saving writes the number on show, so a stored 25 turns into 10 although no control
    // was touched.
    const Case cases[] = {
        {0, 0, 1, "Unlimited", 0},
        {25, 500, 10, "500 KB/s", 500},
        {-3, 999999, 1, "102400 KB/s", 102400},
        {10, -5, 10, "Unlimited", 0},
    };
    for (const Case& c : cases) {
        // Starts from fresh settings and a new page in each round, so the clamped values saved by
        // one round do not carry over into the next.
        AppSettings settings;
        settings.download_concurrent_limit = c.stored_limit;
        settings.download_speed_limit_kbps = c.stored_speed;
        store(settings);
        make_page();
        EXPECT_EQ(page->parallel_downloads_box()->value(), c.shown_limit) << c.stored_limit;
        EXPECT_EQ(page->speed_limit_box()->text(), QString::fromUtf8(c.shown_speed)) << c.stored_speed;
        click_save();
        EXPECT_EQ(stored().download_concurrent_limit, c.shown_limit) << c.stored_limit;
        EXPECT_EQ(stored().download_speed_limit_kbps, c.saved_speed) << c.stored_speed;
    }
}

TEST_F(SettingsPageTest, SavingUntouchedWritesTheSameValuesAndTheOutputFolder)
{
    AppSettings settings;
    // The one stored value here that a save is expected to change: the page replaces it with the
    // application's data folder. The three fields set below it have to come through as they are.
    settings.default_output_folder = QStringLiteral("/somewhere/else");
    settings.image_quality = 61;
    settings.video_preset = QStringLiteral("slow");
    settings.download_max_retries = 7;
    store(settings);
    make_page();
    click_save();

    AppSettings expected = settings;
    expected.default_output_folder = app_paths::get_app_data_folder();
    const AppSettings after = stored();
    EXPECT_EQ(after.default_output_folder, expected.default_output_folder);
    EXPECT_EQ(after.image_quality, 61);
    EXPECT_EQ(after.video_preset, QStringLiteral("slow"));
    EXPECT_EQ(after.download_max_retries, 7);
    // Nothing above set these four, so they are the defaults of AppSettings after a trip through
    // the controls.
    EXPECT_EQ(after.startup_behaviour, StartupBehaviour::NORMAL);
    EXPECT_EQ(after.theme, Theme::DARK);
    EXPECT_EQ(after.language, Language::EN);
    EXPECT_EQ(after.download_concurrent_limit, 3);
}

TEST_F(SettingsPageTest, EveryControlRoundTripsAndOtherFieldsAreReadAtSaveTime)
{
    make_page();
    page->startup_box()->setCurrentText(QStringLiteral("Minimized"));
    page->theme_box()->setCurrentText(QStringLiteral("Light"));
    page->language_box()->setCurrentText(QStringLiteral("AR"));
    page->parallel_downloads_box()->setValue(7);
    page->speed_limit_box()->setValue(250);

    // Changed elsewhere while the page is open: kept, because only the page's own
    // controls overwrite.
    AppSettings elsewhere = stored();
    // The page has no control to edit image_quality, so the 42 survives the save. It does have one
    // for the download limit, so the 7 in the box replaces this 9.
    elsewhere.image_quality = 42;
    elsewhere.download_concurrent_limit = 9;
    store(elsewhere);

    click_save();
    const AppSettings after = stored();
    EXPECT_EQ(after.startup_behaviour, StartupBehaviour::MINIMIZED);
    EXPECT_EQ(after.theme, Theme::LIGHT);
    EXPECT_EQ(after.language, Language::AR);
    EXPECT_EQ(after.download_concurrent_limit, 7);
    EXPECT_EQ(after.download_speed_limit_kbps, 250);
    EXPECT_EQ(after.image_quality, 42);

    // A page built afterwards, as after a restart, shows what was saved.
    make_page();
    EXPECT_EQ(page->startup_box()->currentText(), QStringLiteral("Minimized"));
    EXPECT_EQ(page->theme_box()->currentText(), QStringLiteral("Light"));
    EXPECT_EQ(page->language_box()->currentText(), QStringLiteral("AR"));
    EXPECT_EQ(page->parallel_downloads_box()->value(), 7);
    EXPECT_EQ(page->speed_limit_box()->value(), 250);
}

TEST_F(SettingsPageTest, SavedThemeChangesTheApplicationStyleSheetAtOnce)
{
    // The fixture applies no sheet, so the dark one is put in force first to give the comparison a
    // known start.
    theme::apply(Theme::DARK);
    EXPECT_EQ(qApp->styleSheet(), DARK_SHEET);
    make_page();
    page->theme_box()->setCurrentText(QStringLiteral("Light"));
    // Choosing is not saving.
    EXPECT_EQ(qApp->styleSheet(), DARK_SHEET);
    click_save();
    EXPECT_EQ(qApp->styleSheet(), LIGHT_SHEET);
    // The way back, saved from the same page, shows that a second save applies its theme too.
    page->theme_box()->setCurrentText(QStringLiteral("Dark"));
    click_save();
    EXPECT_EQ(qApp->styleSheet(), DARK_SHEET);
}

TEST_F(SettingsPageTest, MissingThemeFileFallsBackToThePlainStyle)
{
    QFile::remove(QDir(resources).filePath(QStringLiteral("light_theme.qss")));
    // Dark comes first so that the empty sheet at the end means the old one was cleared. Without
    // it, a failed load that changed nothing would look the same.
    theme::apply(Theme::DARK);
    theme::apply(Theme::LIGHT);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST(StartupWindowState, OpensTheWindowAsChosen)
{
    struct Case {
        StartupBehaviour behaviour;
        Qt::WindowState state;
    };
    const Case cases[] = {
        {StartupBehaviour::NORMAL, Qt::WindowNoState},
        {StartupBehaviour::MINIMIZED, Qt::WindowMinimized},
        {StartupBehaviour::MAXIMIZED, Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        QWidget window;
        theme::show_in_startup_state(window, c.behaviour);
        // Qt counts a minimized window as visible, so this holds for all three cases.
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowState(), Qt::WindowStates(c.state)) << to_text(c.behaviour).toStdString();
    }
}

TEST(ThemeFiles, ImagesTheSheetsNameAreFoundBesideTheSheet)
{
    const QString resources = QStringLiteral(KORVANE_SOURCE_DIR "/resources");
    app_paths::override_resource_dir(resources);
    // Captures what stands between the quotes of url("..."). An image named without double quotes
    // would not be seen.
    const QRegularExpression url(QStringLiteral(R"re(url\("([^"]*)"\))re"));
    for (const Theme theme : {Theme::DARK, Theme::LIGHT}) {
        const QString sheet = theme::load_style_sheet(theme);
        ASSERT_FALSE(sheet.isEmpty());
        // The placeholder has to be gone from the loaded sheet, because the image paths are
        // expected to be absolute.
        EXPECT_FALSE(sheet.contains(QStringLiteral("@RESOURCES@")));
        // Counted because a sheet without a match would skip the loop and pass with nothing
        // checked.
        int images = 0;
        for (auto match = url.globalMatch(sheet); match.hasNext();) {
            const QString path = match.next().captured(1);
            EXPECT_TRUE(QFileInfo(path).isAbsolute()) << path.toStdString();
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            ++images;
        }
        // The check mark of the check box and of the checkable group box, at least.
        EXPECT_GE(images, 2);
    }
    app_paths::override_resource_dir(QString());
}

TEST(ThemeFiles, BothThemesStyleTheSameNames)
{
    const QDir sources(QStringLiteral(KORVANE_SOURCE_DIR "/resources"));
    const auto names = [&](const QString& file) {
        QFile sheet(sources.filePath(file));
        // EXPECT and not ASSERT, since ASSERT can only be used where the function returns void and
        // this lambda returns the names.
        EXPECT_TRUE(sheet.open(QIODevice::ReadOnly)) << file.toStdString();
        QSet<QString> found;
        // Only selectors name widgets: drop comments and declaration blocks first.
        QString text = QString::fromUtf8(sheet.readAll());
        // The dot has to match line ends for comments that span lines, and the lazy .*? stops at
        // the first closing mark. A greedy match would swallow all the rules between the first
        // comment and the last.
        text.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption));
        // Colours go with the blocks. Otherwise a value such as #f1f2f6, which starts with a
        // letter, would be taken for a widget's name.
        text.remove(QRegularExpression(QStringLiteral(R"(\{[^}]*\})")));
        auto matches = QRegularExpression(QStringLiteral(R"(#([A-Za-z][A-Za-z0-9_]*))")).globalMatch(text);
        while (matches.hasNext())
            found.insert(matches.next().captured(1));
        return found;
    };
    const QSet<QString> dark = names(QStringLiteral("dark_theme.qss"));
    // Keeps the comparison below from passing on two empty sets.
    EXPECT_GT(dark.size(), 20);
    EXPECT_EQ(names(QStringLiteral("light_theme.qss")), dark);
}

} // namespace
} // namespace korvane
