/*
 * Drives the duplicate files page the way a user does: sources and categories are set, a scan is
 * started, rows are ticked by hand or by rule, and deletions are confirmed, stopped or refused.
 * The fixture holds a real container, the page built over it, a scratch folder of test files and
 * the list of progress records the page sends out. Files must be written and the folder listed
 * before a scan, and a scan must end before rows can be looked up. Work runs in the background, so
 * helpers click and then spin the event loop until the page is idle. A message box blocks the
 * click that opened it, so its answer is armed before that click. Results are checked in several
 * places: texts on the page, files on disk, the trash, the history and the progress records.
 */
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/duplicate_keep_rules.h"
#include "application/services/history_service.h"
#include "application/services/settings_service.h"
#include "domain/entities/history_entry.h"
#include "fixtures/event_loop.h"
#include "fixtures/file_contents.h"
#include "fixtures/modal_answer.h"
#include "fixtures/photo_tree.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"
#include "fixtures/widget_overlaps.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/database/repositories/history_repository.h"
#include "infrastructure/database/repositories/settings_repository.h"
#include "presentation/components/elided_label.h"
#include "presentation/components/navigation.h"
#include "presentation/components/scan_source_selector.h"
#include "presentation/main_window.h"
#include "presentation/pages/duplicate_files_page.h"
#include "presentation/theme.h"
#include "presentation/window_geometry.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include <memory>
#include <vector>

namespace korvane {
namespace {

// Held as a 64-bit value so that sums such as 3 * KIB compare with the saved byte counts without a
// change of type; places that build file contents cast it to int for the QByteArray size.
constexpr std::int64_t KIB = 1024;

// Searches the whole tree below the parent, not just direct children, and compares the complete
// label. The first match wins, and the result is null when no button has that text, so callers
// need to check it before clicking.
QPushButton* button_in(const QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Sets the file's modification time, which decides what the age-based keep rules keep. The
// assertions leave this helper alone: when one fails, the failure is recorded but the calling test
// goes on.
void set_modified(const QString& path, const QDateTime& when)
{
    // Setting a time needs an open file, and append mode gives write access without truncating, so
    // the content and therefore the duplicate group stay as they were.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Where the home trash keeps the file that was moved away from `original`, found through
// the .trashinfo records; empty when the trash has no record of it.
QString trashed_copy_of(const QString& original)
{
    const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash");
    const QDir info(trash + QStringLiteral("/info"));
    const QString suffix = QStringLiteral(".trashinfo");
    // The trash pairs info/NAME.trashinfo with files/NAME. A record called b.txt.trashinfo loses
    // its ten-character suffix and points to files/b.txt; NAME can differ from the original file
    // name when the trash already holds one like it, which is why the lookup goes by the record
    // and not by name.
    for (const QFileInfo& record : info.entryInfoList({QLatin1Char('*') + suffix}, QDir::Files)) {
        const QList<QByteArray> lines = test::file_bytes(record.absoluteFilePath()).split('\n');
        for (const QByteArray& line : lines) {
            // The Path key holds the original location percent-encoded, so it is decoded before
            // the comparison; mid(5) skips the five characters of "Path=".
            if (line.startsWith("Path=") && QUrl::fromPercentEncoding(line.mid(5)) == original)
                return trash + QStringLiteral("/files/") + record.fileName().chopped(suffix.size());
        }
    }
    return QString();
}

// Answers every message box that opens while it lives with OK (closing those without
// one) and keeps what each said: for stretches in which the page shows boxes on its own
// schedule, so that an unexpected one is seen instead of waiting forever.
class BoxLog final {
public:
    // A modal box runs its own event loop, and timers still fire in it. That is how this object
    // can answer a box while the code that opened it is blocked. The connection captures this, but
    // the timer is a member, so it ends together with the object.
    BoxLog()
    {
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            // Null both when nothing modal is open and when the modal widget is some other kind of
            // dialog; such a dialog is left alone.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // The texts are copied before the press, because closing the box may end its life.
            boxes.push_back(test::ModalSeen{box->windowTitle(), box->text(), true});
            test::press(QStringLiteral("OK"))(box);
        });
        _timer.start(10);
    }

    // In the order the boxes were met, so front() is the first one shown.
    std::vector<test::ModalSeen> boxes;

private:
    QTimer _timer;
};

// The page over a real container and database, scanning real files in a temporary folder
// and moving them into the test's own freedesktop trash.
class DuplicateFilesPageTest : public ::testing::Test {
protected:
    // Each test gets a new data folder and a new scan folder, so settings, history and files do
    // not carry over from one test to the next through them. The container comes first because the
    // page is built on it.
    void SetUp() override
    {
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
        folder = test::make_temp_dir(QStringLiteral("dups"));
        make_page();
    }

    void TearDown() override
    {
        // Workers outlive nothing they report to: let them end and be deleted first. A test
        // that stopped early may leave a delete whose result box still has to be answered.
        const BoxLog late_boxes;
        // Waiting for the page alone is not enough: a worker can still be registered after the
        // page has stopped being busy, so the registry has to be empty too.
        EXPECT_TRUE(
            test::wait_until([this] { return !page->is_busy() && WorkerRegistry::instance().running_count() == 0; }));
        // Objects handed to deleteLater() go away only when this event is delivered. It is sent by
        // hand, since no event loop runs between here and the destruction of the page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The page refers to the container, so it has to be gone before the container is closed.
        page.reset();
        container->close();
    }

    // Also used within tests to start over from the saved settings, as a restart would. The new
    // page is constructed before the assignment destroys the old one, and records keeps what
    // earlier pages reported.
    void make_page()
    {
        page = std::make_unique<DuplicateFilesPage>(
            *container, [this](const ProgressRecord& record) { records.push_back(record); });
    }

    // The name may contain a subfolder, as in "sub/c.txt". Returns the full path, which is also
    // the key by which the page's rows are looked up.
    QString file(const QString& name, const QByteArray& content)
    {
        return test::write_file(folder + QLatin1Char('/') + name, content);
    }

    // Sets every category box, not just the wanted one, because a new page starts with Images,
    // Videos and Music ticked.
    void use_only(DuplicateFileCategory wanted)
    {
        for (DuplicateFileCategory category : all_duplicate_file_categories())
            page->category_box(category)->setChecked(category == wanted);
    }

    // Finds the entry by its data, so the choice does not depend on the order or the wording of
    // the drop-down.
    void choose_folders_scope()
    {
        QComboBox* scope = page->source_selector()->scope_box();
        scope->setCurrentIndex(scope->findData(QStringLiteral("folders")));
    }

    // Lists the folder through the selector's own "Add Folder" button.
    void add_source(const QString& source)
    {
        choose_folders_scope();
        ScanSourceSelector* selector = page->source_selector();
        // Stands in for the folder dialog, which would otherwise wait for a user. The path is
        // captured by value because the chooser stays installed in the selector after this
        // function has returned.
        selector->set_folder_chooser([source](QWidget*, const QString&) { return source; });
        QPushButton* add = button_in(selector->folders_group(), QStringLiteral("Add Folder"));
        ASSERT_NE(add, nullptr);
        add->click();
    }

    // TXT files of the temporary folder, the usual set-up of these tests.
    void scan_texts_in_folder()
    {
        use_only(DuplicateFileCategory::TXT);
        add_source(folder);
    }

    // Scans and answers what the page says of it on its status line; no box may open.
    QString scan()
    {
        // An unexpected box is pressed away and then fails the expectation below; without the log
        // it would block the wait.
        const BoxLog log;
        page->scan_button()->click();
        // The wait runs the event loop through which the worker's end reaches the page. When the
        // click started nothing, the page is not busy and the wait ends at once.
        EXPECT_TRUE(test::wait_until([&] { return !page->is_busy(); }));
        EXPECT_TRUE(log.boxes.empty()) << "a scan's result is said on the page, not in a box over another page";
        // isVisibleTo asks whether the label would show if the page did. Most tests here do not
        // show the page, so isVisible() would be false whatever the label's own state.
        EXPECT_TRUE(page->status_label()->isVisibleTo(page.get()));
        return page->status_label()->text();
    }

    // Waits for the end of a deletion, answering every box shown meanwhile; the page
    // should show exactly one, with the deletion's result, and scan nothing again.
    test::ModalSeen finish_delete()
    {
        // Call this only after the confirmation has been answered with Yes. The log presses OK, so
        // a confirmation still open would be taken for a result box.
        const BoxLog log;
        // The box, the idle page and the empty registry are waited for together, so the caller can
        // look at rows, files and history without racing the worker.
        EXPECT_TRUE(test::wait_until(
            [&] { return !log.boxes.empty() && !page->is_busy() && WorkerRegistry::instance().running_count() == 0; }));
        EXPECT_EQ(log.boxes.size(), 1U);
        // The deletion's result is its last record: rows leave without a rescan.
        EXPECT_TRUE(!records.empty() && records.back().contains("deleted_files"));
        // The size check above does not stop the function when it fails, so an empty log has to be
        // handled here instead of calling front() on an empty vector.
        return log.boxes.empty() ? test::ModalSeen{} : log.boxes.front();
    }

    // The keep rule as the user picks it in the drop-down.
    void choose_keep_rule(DuplicateKeepStrategy rule)
    {
        QComboBox* box = page->keep_rule_box();
        // findData gives -1 for a rule that is not offered; the assertion stops there, since index
        // -1 would clear the drop-down.
        const int index = box->findData(to_text(rule));
        ASSERT_GE(index, 0) << to_text(rule).toStdString();
        box->setCurrentIndex(index);
    }

    // Needs the cards of all groups to be drawn, because check_box() gives null for a row that is
    // still waiting to be scrolled to. The result is sorted so that tests can compare it without
    // knowing the scan order.
    QStringList ticked_paths() const
    {
        QStringList ticked;
        for (const DuplicateGroup& group : page->groups()) {
            for (const DuplicateFileEntry& entry : group.files) {
                // A picture can be in an exact group and in a look-alike group at once, so a path
                // already listed is skipped.
                if (page->check_box(entry.path)->isChecked() && !ticked.contains(entry.path))
                    ticked.append(entry.path);
            }
        }
        ticked.sort();
        return ticked;
    }

    std::vector<HistoryEntry> history() const { return container->history_service().list_recent(100); }

    // Declared before the page: members are destroyed in reverse order, so the page goes first
    // even when TearDown has not reset it.
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<DuplicateFilesPage> page;
    QString folder;
    // Grows over the whole test, scans and deletions alike, unless a test clears it. The last
    // entry tells which kind of work reported last.
    std::vector<ProgressRecord> records;
};

// Checks the state of a page before its first scan, once for each value of the saved perceptual
// setting. With no groups on show, the three group buttons are disabled while Scan can be used.
TEST_F(DuplicateFilesPageTest, StartsWithTheMediaCategoriesAndThePerceptualSetting)
{
    for (const bool perceptual : {true, false}) {
        SCOPED_TRACE(perceptual);
        AppSettings settings = container->settings();
        settings.duplicate_use_perceptual = perceptual;
        // Saved before make_page(), because the page takes the setting over when it is built.
        container->settings_service().save(settings);
        make_page();

        EXPECT_EQ(page->perceptual_box()->isChecked(), perceptual);
        QStringList ticked;
        for (DuplicateFileCategory category : all_duplicate_file_categories()) {
            if (page->category_box(category)->isChecked())
                ticked.append(page->category_box(category)->text());
        }
        // The labels come in the order of all_duplicate_file_categories(), so this fixes the order
        // of the three as well as the choice.
        EXPECT_EQ(ticked, (QStringList{QStringLiteral("Images"), QStringLiteral("Videos"), QStringLiteral("Music")}));
        EXPECT_EQ(page->category_box(DuplicateFileCategory::POWERPOINT)->text(), QStringLiteral("PowerPoint"));
        EXPECT_TRUE(page->scan_button()->isEnabled());
        EXPECT_FALSE(page->delete_all_button()->isEnabled());
        EXPECT_FALSE(page->select_duplicates_button()->isEnabled());
        EXPECT_FALSE(page->delete_selected_button()->isEnabled());
        EXPECT_FALSE(page->progress_bar()->isVisibleTo(page.get()));
    }
}

// The two equal files make sure that a scan would have found a group, so the count of 0 at the end
// shows that none ran. The middle case lacks both folder and category and expects the location
// message, which fixes the order of the two checks.
TEST_F(DuplicateFilesPageTest, ScanIsRefusedWithoutSourcesOrCategories)
{
    file(QStringLiteral("a.txt"), "same");
    file(QStringLiteral("b.txt"), "same");
    struct Case {
        const char* name;
        bool with_folder;
        bool with_category;
        const char* text;
    };
    for (const Case& c : {Case{"nothing listed", false, true, "Select scan locations."},
                          Case{"nothing at all", false, false, "Select scan locations."},
                          Case{"no category ticked", true, false, "Select at least one category."}}) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so that the folder listed and the boxes ticked by one case do
        // not reach the next.
        make_page();
        choose_folders_scope();
        if (c.with_folder)
            add_source(folder);
        if (c.with_category) {
            use_only(DuplicateFileCategory::TXT);
        } else {
            for (DuplicateFileCategory category : all_duplicate_file_categories())
                page->category_box(category)->setChecked(false);
        }

        // Armed before the click, which does not return until the box is closed.
        auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
        page->scan_button()->click();
        EXPECT_TRUE(seen->shown);
        EXPECT_EQ(seen->title, QStringLiteral("Validation"));
        EXPECT_EQ(seen->text, QString::fromUtf8(c.text));
        EXPECT_FALSE(page->is_busy()) << "no scan may start";
        EXPECT_EQ(WorkerRegistry::instance().running_count(), 0);
        EXPECT_FALSE(page->progress_bar()->isVisibleTo(page.get()));
        EXPECT_EQ(page->group_count(), 0);
    }
}

// Two groups, a file without a copy and an equal file of another category are enough to check the
// count, the headers, the rows and the buttons after one scan.
TEST_F(DuplicateFilesPageTest, ScanDrawsOneCardPerGroup)
{
    // 1024 + 512 = 1536 bytes, which the row has to show as "1.5 KB"; the four bytes of "pair"
    // cover the form used below a kilobyte.
    const QByteArray triple(static_cast<int>(KIB + KIB / 2), 't');
    const QStringList copies{file(QStringLiteral("a.txt"), triple), file(QStringLiteral("b.txt"), triple),
                             file(QStringLiteral("sub/c.txt"), triple)};
    const QStringList pair{file(QStringLiteral("d.txt"), "pair"), file(QStringLiteral("e.txt"), "pair")};
    const QString unique = file(QStringLiteral("f.txt"), "only one");
    // Same bytes, but not in a ticked category.
    file(QStringLiteral("g.csv"), "pair");
    scan_texts_in_folder();

    EXPECT_EQ(scan(), QStringLiteral("Found 2 duplicate group(s)."));
    ASSERT_EQ(page->group_count(), 2);

    // Groups come in the order the scan met them, so compare the numbering and the rest
    // of the headers separately.
    const QStringList titles = page->card_titles();
    ASSERT_EQ(titles.size(), 2);
    QStringList described;
    for (int n = 0; n < titles.size(); ++n) {
        // Cards are numbered from 1 in the order shown. The checked prefix is cut off, and what is
        // left is sorted, so either group may come first.
        const QString prefix = QStringLiteral("Group %1 \u2014 ").arg(n + 1);
        EXPECT_TRUE(titles.at(n).startsWith(prefix)) << titles.at(n).toStdString();
        described.append(titles.at(n).mid(prefix.size()));
    }
    described.sort();
    EXPECT_EQ(described, (QStringList{QStringLiteral("2 files \u00b7 Exact copies \u00b7 TXT"),
                                      QStringLiteral("3 files \u00b7 Exact copies \u00b7 TXT")}));

    // The path, then the size (in bytes below a kilobyte) and the date of the last change.
    for (const QString& path : copies) {
        ASSERT_NE(page->row_label(path), nullptr) << path.toStdString();
        // Built with the default locale's short format, so the expected date follows the machine
        // the test runs on.
        const QString date = QLocale().toString(QFileInfo(path).lastModified(), QLocale::ShortFormat);
        EXPECT_EQ(page->row_label(path)->full_text(), path);
        EXPECT_EQ(page->row_details(path)->text(), QStringLiteral("1.5 KB \u00b7 ") + date);
        EXPECT_FALSE(page->check_box(path)->isChecked());
        EXPECT_EQ(page->row_delete_button(path)->text(), QStringLiteral("Delete"));
        EXPECT_EQ(page->row_thumbnail(path), nullptr) << "only pictures have one";
        EXPECT_FALSE(page->row_keep_mark(path)->isVisibleTo(page.get())) << "nothing is ticked yet";
    }
    for (const QString& path : pair)
        EXPECT_TRUE(page->row_details(path)->text().startsWith(QStringLiteral("4 byte(s) \u00b7 ")))
            << page->row_details(path)->text().toStdString();
    EXPECT_EQ(page->check_box(unique), nullptr) << "a file without a copy gets no row";

    EXPECT_TRUE(page->scan_button()->isEnabled());
    EXPECT_TRUE(page->delete_all_button()->isEnabled());
    EXPECT_TRUE(page->select_duplicates_button()->isEnabled());
    EXPECT_TRUE(page->delete_selected_button()->isEnabled());
    EXPECT_FALSE(page->progress_bar()->isVisibleTo(page.get()));

    // The window's progress panel hears every record the page does, up to the last file.
    ASSERT_FALSE(records.empty());
    // Six TXT files were listed, a to f. The file without a copy counts as well, but g.csv does
    // not, because its category is not ticked.
    EXPECT_EQ(records.back().value("current", 0), 6);
    EXPECT_EQ(records.back().value("percent", 0.0), 100.0);
}

TEST_F(DuplicateFilesPageTest, NamesThatAreNotUtf8AreScannedByTheirBytesShownReadablyAndTrashed)
{
    // A folder and a file named in Latin-1, as copied from an old disk; the program's
    // file name codec keeps their bytes, as it does in the window.
    const QString album = folder + QLatin1Char('/') + QFile::decodeName("alb\xe9");
    const QByteArray content(static_cast<int>(KIB), 'l');
    // The byte E9 would have to begin a longer UTF-8 sequence, and the dot after it cannot
    // continue one, so the name is not valid UTF-8. It has to survive the way from the disk to the
    // page and into the trash unchanged.
    const QString odd = test::write_file(album + QLatin1Char('/') + QFile::decodeName("caf\xe9.txt"), content);
    const QString plain = test::write_file(album + QStringLiteral("/plain.txt"), content);
    ASSERT_TRUE(QFileInfo::exists(odd)) << "the test needs the byte-keeping file name codec";
    const QChar bad = QChar::ReplacementCharacter;
    // A text with surrogates left in it could hold halves that no font can draw. The shown path
    // must have the replacement character in their place, while the row is still looked up by the
    // real path.
    const auto drawable = [](const QString& text) {
        return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
    };

    use_only(DuplicateFileCategory::TXT);
    add_source(album);
    const auto* listed = page->source_selector()->folders_group()->findChild<QListWidget*>();
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->count(), 1);
    // The selector's list has to replace the bad byte in the same way as the result row does
    // further down.
    EXPECT_EQ(listed->item(0)->text(), folder + QStringLiteral("/alb") + bad);

    EXPECT_EQ(scan(), QStringLiteral("Found 1 duplicate group(s)."));
    ASSERT_NE(page->row_label(odd), nullptr);
    const QString shown = page->row_label(odd)->full_text();
    EXPECT_EQ(shown, folder + QStringLiteral("/alb") + bad + QStringLiteral("/caf") + bad + QStringLiteral(".txt"));
    EXPECT_TRUE(drawable(shown));

    page->check_box(odd)->click();
    auto confirm = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    page->delete_selected_button()->click();
    EXPECT_EQ(finish_delete().text, QStringLiteral("Moved 1 file(s) to the Trash.\nFailed: 0."));
    EXPECT_FALSE(QFileInfo::exists(odd));
    EXPECT_TRUE(QFileInfo::exists(plain));
    const QDir trashed(QDir::homePath() + QStringLiteral("/.local/share/Trash/files"));
    const QStringList names = trashed.entryList(QDir::Files);
    // One file was ticked, so one name is expected. The check counts the whole trash folder and so
    // relies on the trash being empty when the test starts.
    ASSERT_EQ(names.size(), 1);
    // Compared as bytes on disk, since two different strings could look alike once their bad bytes
    // are replaced.
    EXPECT_EQ(QFile::encodeName(names.front()), QByteArray("caf\xe9.txt"));
    EXPECT_EQ(test::file_bytes(trashed.filePath(names.front())), content);
}

TEST_F(DuplicateFilesPageTest, ScanFindingNothingClearsTheCardsAndDisablesTheGroupButtons)
{
    const QString a = file(QStringLiteral("a.txt"), "same");
    const QString b = file(QStringLiteral("b.txt"), "same");
    scan_texts_in_folder();
    scan();
    ASSERT_EQ(page->group_count(), 1);

    // Overwriting one of the two files leaves no pair, so the second scan has to take away the
    // card drawn by the first instead of adding to it.
    test::write_file(b, "changed");
    EXPECT_EQ(scan(), QStringLiteral("Found 0 duplicate group(s)."));
    EXPECT_EQ(page->group_count(), 0);
    EXPECT_TRUE(page->card_titles().isEmpty());
    EXPECT_EQ(page->check_box(a), nullptr);
    EXPECT_TRUE(page->scan_button()->isEnabled());
    EXPECT_FALSE(page->delete_all_button()->isEnabled());
    EXPECT_FALSE(page->select_duplicates_button()->isEnabled());
    EXPECT_FALSE(page->delete_selected_button()->isEnabled());
}

// Runs one scan and then applies the keep rules to it one after another. Pressing the button
// replaces the ticks, so the cases can share the page, and each expected list stands on its own.
TEST_F(DuplicateFilesPageTest, SelectDuplicatesTicksWhatTheKeepRuleDoesNotKeep)
{
    // A photo, its exact copy, an edit, a smaller PNG and a link to the photo.
    const test::PhotoTree tree = test::make_photo_tree(folder);
    use_only(DuplicateFileCategory::IMAGES);
    page->perceptual_box()->setChecked(true);
    add_source(folder);
    EXPECT_EQ(scan(), QStringLiteral("Found 2 duplicate group(s)."));
    EXPECT_EQ(page->check_box(tree.link), nullptr) << "a link is no copy";
    ASSERT_NE(page->check_box(tree.half_png), nullptr);

    struct Case {
        DuplicateKeepStrategy rule;
        bool lookalikes;
        QStringList ticked;
    };
    // Groups are judged separately and the ticks are their union. With NEWEST and look-alikes, the
    // exact group ticks the photo and the look-alike group ticks the photo and the brighter edit,
    // which gives two paths. Without look-alikes only the exact group counts.
    const Case cases[] = {
        // The default: exact copies only, the oldest kept; the look-alikes are left to the user.
        {DuplicateKeepStrategy::BEST, false, {tree.copy}},
        {DuplicateKeepStrategy::BEST, true, {tree.copy, tree.brighter, tree.half_png}},
        {DuplicateKeepStrategy::NEWEST, false, {tree.photo}},
        // The newest of the look-alikes is the half-size PNG: the photo goes for it, and with
        // it the photo's copy.
        {DuplicateKeepStrategy::NEWEST, true, {tree.photo, tree.brighter}},
        {DuplicateKeepStrategy::OLDEST, true, {tree.copy, tree.brighter, tree.half_png}},
    };
    // A tick the user set is replaced by what the rule marks.
    page->check_box(tree.photo)->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(to_text(c.rule).toStdString() + (c.lookalikes ? " with look-alikes" : ""));
        choose_keep_rule(c.rule);
        page->select_lookalikes_box()->setChecked(c.lookalikes);
        page->select_duplicates_button()->click();
        QStringList expected = c.ticked;
        // ticked_paths() returns a sorted list, so the expected one has to be in the same order.
        expected.sort();
        EXPECT_EQ(ticked_paths(), expected);
        // Every row that stays in a group with a ticked row says so (the accessors give a
        // path's row in the first card that shows it).
        QSet<QString> seen;
        for (const DuplicateGroup& group : page->groups()) {
            // True when at least one file of this group is expected to be ticked; the keep marks
            // of the group's other rows depend on it.
            const bool group_ticked =
                std::any_of(group.files.begin(), group.files.end(),
                            [&](const DuplicateFileEntry& e) { return expected.contains(e.path); });
            for (const DuplicateFileEntry& entry : group.files) {
                const bool ticked = expected.contains(entry.path);
                EXPECT_EQ(page->check_box(entry.path)->isChecked(), ticked);
                // A path in two groups has a row in each card, but the accessor reaches the first
                // one only. Its mark may be compared with the first group alone, because the
                // second can have a different state.
                if (!seen.contains(entry.path)) {
                    EXPECT_EQ(page->row_keep_mark(entry.path)->isVisibleTo(page.get()), group_ticked && !ticked)
                        << entry.path.toStdString();
                }
                seen.insert(entry.path);
            }
        }
    }

    // A picture shown in two cards has one tick: unticking it in one card unticks it in both.
    choose_keep_rule(DuplicateKeepStrategy::NEWEST);
    // The look-alike box is still ticked from the last case, so this marks the photo and the
    // brighter edit, and the photo appears in both cards.
    page->select_duplicates_button()->click();
    const QList<QCheckBox*> photo_boxes = [&] {
        QList<QCheckBox*> boxes;
        // The page has other check boxes too, such as the categories, so the search keeps those
        // that are ticked and sit directly on a card. The photo's two boxes and the edit's one
        // make the three expected below.
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            if (box->isChecked() && box->parentWidget()->objectName() == QLatin1String("settingsCard"))
                boxes.append(box);
        }
        return boxes;
    }();
    EXPECT_EQ(photo_boxes.size(), 3) << "the photo's box in both cards, and the edit's";
    page->check_box(tree.photo)->click();
    // One click took the tick off in both cards: if the second box of the photo had stayed set,
    // the row would disagree with the shared state.
    EXPECT_EQ(ticked_paths(), QStringList{tree.brighter});
    EXPECT_FALSE(page->row_keep_mark(tree.copy)->isVisibleTo(page.get())) << "nothing of the exact group is ticked";

    // Pictures show a thumbnail, made off the GUI thread.
    ASSERT_NE(page->row_thumbnail(tree.half_png), nullptr);
    // The label exists from the start but its pixmap is empty until the background work delivers
    // it, so the test waits before it measures.
    EXPECT_TRUE(
        test::wait_until([&] { return !page->row_thumbnail(tree.half_png)->pixmap(Qt::ReturnByValue).isNull(); }));
    // The picture is 4:3, as 640 × 480 is, and keeps that shape in the thumbnail: 32 wide gives 24
    // high.
    EXPECT_EQ(page->row_thumbnail(tree.half_png)->pixmap(Qt::ReturnByValue).size(), QSize(32, 24));
    EXPECT_TRUE(page->row_details(tree.photo)->text().startsWith(QStringLiteral("640 \u00d7 480 \u00b7 ")));
}

// Nothing is saved by hand between the two pages, so the second one can know the rule and the
// look-alike choice only if changing them stored them.
TEST_F(DuplicateFilesPageTest, KeepRuleIsRememberedAndTheScopeStartsWithTheUsersFolders)
{
    EXPECT_EQ(page->keep_rule_box()->currentData().toString(), QStringLiteral("best"));
    EXPECT_FALSE(page->select_lookalikes_box()->isChecked());
    choose_keep_rule(DuplicateKeepStrategy::HIGHEST_RESOLUTION);
    page->select_lookalikes_box()->setChecked(true);

    const QString pictures = QDir::homePath() + QStringLiteral("/Pictures");
    // Created before the second page is built, since the page looks for its starting folders at
    // that point.
    ASSERT_TRUE(QDir().mkpath(pictures));
    make_page();
    EXPECT_EQ(page->keep_rule_box()->currentData().toString(), QStringLiteral("highest_resolution"));
    EXPECT_TRUE(page->select_lookalikes_box()->isChecked());
    EXPECT_EQ(page->source_selector()->scope_box()->currentData().toString(), QStringLiteral("folders"))
        << "never the whole computer unless the user asks";
    EXPECT_EQ(page->source_selector()->get_sources(), QStringList{pictures});
}

// Checks that ticks and counts belong to the groups and not to the widgets: the button is pressed
// while part of the cards does not exist yet, and the cards drawn later have to show its effect.
TEST_F(DuplicateFilesPageTest, ManyGroupsAreDrawnAsTheListScrollsAndTheGroupButtonsReachThemAll)
{
    const int pairs = 120; // more groups than the first block of cards holds
    for (int n = 0; n < pairs; ++n) {
        // The number followed by that many dots, so 0 gives "0", 1 gives "1." and 2 gives "2..".
        // No two pairs share their content, which makes 120 groups of two.
        const QByteArray content = QByteArray::number(n) + QByteArray(n, '.');
        file(QStringLiteral("a%1.txt").arg(n), content);
        file(QStringLiteral("b%1.txt").arg(n), content);
    }
    scan_texts_in_folder();
    // Scrolling needs real geometry, so this page is given a size and shown, unlike in the plain
    // fixture tests.
    page->resize(900, 700);
    page->show();
    EXPECT_EQ(scan(), QStringLiteral("Found 120 duplicate group(s)."));
    const int first_block = static_cast<int>(page->card_titles().size());
    EXPECT_GT(first_block, 0);
    EXPECT_LT(first_block, pairs) << "cards past the first block wait until the list is scrolled";
    EXPECT_EQ(page->check_box(page->groups().back().files.back().path), nullptr);

    // The group buttons act on every group, drawn or not.
    page->select_duplicates_button()->click();
    // No keeps the files and the ticks, which the rest of the test reads. The question has to
    // count 120, one copy from each pair, although fewer cards are drawn.
    const auto confirm = test::answer_next_modal(test::press(QStringLiteral("No")));
    page->delete_selected_button()->click();
    ASSERT_TRUE(test::wait_until([&] { return confirm->shown; }));
    EXPECT_EQ(confirm->text, QStringLiteral("Move 120 file(s) to the Trash?"));

    // Scrolling to the end draws the rest, ticked as the button left them.
    // The page has more than one scroll area; the cards sit in the innermost one around them.
    const QCheckBox* drawn = page->check_box(page->groups().front().files.front().path);
    ASSERT_NE(drawn, nullptr);
    QScrollArea* cards = nullptr;
    for (QScrollArea* area : page->findChildren<QScrollArea*>()) {
        // Takes an area that contains the row, and replaces it by a later one that lies inside it,
        // so the order in which the areas are found does not matter.
        if (area->isAncestorOf(drawn) && (cards == nullptr || cards->isAncestorOf(area)))
            cards = area;
    }
    ASSERT_NE(cards, nullptr);
    QScrollBar* bar = cards->verticalScrollBar();
    // Events are processed first so that newly drawn cards can raise the bar's maximum, then the
    // bar goes to the new end. The limit of 50 rounds turns a list that stops growing into a
    // failed assertion instead of an endless loop.
    for (int attempt = 0; attempt < 50 && page->card_titles().size() < pairs; ++attempt) {
        QApplication::processEvents();
        bar->setValue(bar->maximum());
    }
    const QStringList titles = page->card_titles();
    ASSERT_EQ(titles.size(), pairs);
    EXPECT_TRUE(titles.last().startsWith(QStringLiteral("Group 120 \u2014 "))) << titles.last().toStdString();
    for (const DuplicateGroup& group : page->groups()) {
        for (int i = 0; i < group.files.size(); ++i) {
            const QCheckBox* box = page->check_box(group.files.at(i).path);
            ASSERT_NE(box, nullptr) << group.files.at(i).path.toStdString();
            // BEST is the rule a new page starts with, and the test did not change it. So each
            // pair must have its kept path unticked and the other one ticked.
            EXPECT_EQ(box->isChecked(), group.files.at(i).path != kept_path(group, DuplicateKeepStrategy::BEST))
                << group.files.at(i).path.toStdString();
        }
    }
}

TEST_F(DuplicateFilesPageTest, DeleteSelectedNeedsATickAndAYes)
{
    const QString a = file(QStringLiteral("a.txt"), "same");
    const QString b = file(QStringLiteral("b.txt"), "same");
    scan_texts_in_folder();
    scan();
    ASSERT_EQ(page->group_count(), 1);

    struct Case {
        const char* name;
        bool tick_b;
        const char* title;
        const char* text;
        const char* answer;
    };
    // Both cases use the same page and the same scan. That works because neither moves a file: the
    // first ends at the validation box, the second at No.
    for (const Case& c : {Case{"nothing ticked", false, "Validation", "No files selected.", "OK"},
                          Case{"ticked, then No", true, "Confirm", "Move 1 file(s) to the Trash?", "No"}}) {
        SCOPED_TRACE(c.name);
        page->check_box(b)->setChecked(c.tick_b);
        auto seen = test::answer_next_modal(test::press(QString::fromUtf8(c.answer)));
        page->delete_selected_button()->click();
        EXPECT_EQ(seen->title, QString::fromUtf8(c.title));
        EXPECT_EQ(seen->text, QString::fromUtf8(c.text));
        EXPECT_FALSE(page->is_busy());
        EXPECT_EQ(WorkerRegistry::instance().running_count(), 0);
        EXPECT_TRUE(QFileInfo::exists(a));
        EXPECT_TRUE(QFileInfo::exists(b));
        EXPECT_EQ(page->group_count(), 1);
    }
}

// Follows one deletion through all it touches: the question, the busy state, the files, the trash,
// the history and the cards that remain.
TEST_F(DuplicateFilesPageTest, DeleteSelectedMovesTheTickedCopiesToTheTrashAndTheirRowsLeave)
{
    const QByteArray content(static_cast<int>(KIB + KIB / 2), 'x');
    const QString a = file(QStringLiteral("a.txt"), content);
    const QString b = file(QStringLiteral("b.txt"), content);
    const QString c = file(QStringLiteral("c.txt"), content);
    const QString d = file(QStringLiteral("d.txt"), "pair");
    const QString e = file(QStringLiteral("e.txt"), "pair");
    scan_texts_in_folder();
    scan();
    ASSERT_EQ(page->group_count(), 2);
    // Drops the records of the scan, so that what is found in the list later was reported after
    // this point.
    records.clear();

    page->check_box(b)->click();
    page->check_box(c)->click();
    auto confirm = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    page->delete_selected_button()->click();
    EXPECT_EQ(confirm->title, QStringLiteral("Confirm"));
    EXPECT_EQ(confirm->text, QStringLiteral("Move 2 file(s) to the Trash?"));
    // Still busy although the click has returned: the worker's end reaches the page through the
    // event loop, and that has not run since the answer.
    EXPECT_TRUE(page->is_busy());
    EXPECT_FALSE(page->scan_button()->isEnabled());
    EXPECT_FALSE(page->delete_selected_button()->isEnabled());

    auto done = finish_delete();
    EXPECT_EQ(done.title, QStringLiteral("Deleted"));
    EXPECT_EQ(done.text, QStringLiteral("Moved 2 file(s) to the Trash.\nFailed: 0."));

    for (const QString& moved : {b, c}) {
        EXPECT_FALSE(QFileInfo::exists(moved)) << moved.toStdString();
        const QString in_trash = trashed_copy_of(moved);
        ASSERT_FALSE(in_trash.isEmpty()) << "no .trashinfo for " << moved.toStdString();
        // The bytes are compared too, as a record in the trash would not prove that the content
        // came along.
        EXPECT_EQ(test::file_bytes(in_trash), content);
    }
    EXPECT_TRUE(QFileInfo::exists(a));

    const std::vector<HistoryEntry> entries = history();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries.front().task_type, TaskType::DUPLICATE_FILES);
    EXPECT_EQ(entries.front().title, QStringLiteral("Duplicate File Deletion"));
    EXPECT_EQ(entries.front().summary, QStringLiteral("Deleted 2 duplicate files"));
    // Two copies of 1536 bytes make 3072, which is 3 * 1024; the copy that was kept does not
    // count.
    EXPECT_EQ(entries.front().bytes_saved, 3 * KIB);
    EXPECT_EQ(entries.front().files_processed, 2);
    EXPECT_EQ(entries.front().duration_seconds, 0.0);
    EXPECT_TRUE(entries.front().details.empty());

    // The trashed rows left at once, and with them the group they leave with one file;
    // nothing was scanned again (finish_delete checks).
    ASSERT_EQ(page->group_count(), 1);
    // The group of three is down to one file and disappears, so the remaining pair moves up and is
    // numbered 1.
    EXPECT_EQ(page->card_titles(),
              QStringList{QStringLiteral("Group 1 \u2014 2 files \u00b7 Exact copies \u00b7 TXT")});
    EXPECT_EQ(page->check_box(a), nullptr);
    EXPECT_EQ(page->check_box(b), nullptr);
    EXPECT_NE(page->check_box(d), nullptr);
    EXPECT_NE(page->check_box(e), nullptr);
    EXPECT_TRUE(page->select_duplicates_button()->isEnabled());
    EXPECT_TRUE(page->scan_button()->isEnabled());
}

TEST_F(DuplicateFilesPageTest, DeletingAnEmptyFileLeavesNoHistoryEntry)
{
    // Two files of zero bytes have the same content and form a group like others. Moving one to
    // the trash counts as a moved file but frees 0 bytes, and the history stays empty for that
    // reason.
    const QString a = file(QStringLiteral("a.txt"), QByteArray());
    const QString b = file(QStringLiteral("b.txt"), QByteArray());
    scan_texts_in_folder();
    scan();
    ASSERT_EQ(page->group_count(), 1);
    EXPECT_TRUE(page->row_details(b)->text().startsWith(QStringLiteral("0 byte(s) \u00b7 ")));

    auto confirm = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    // The row's own button acts on that file whether or not it is ticked, and its question names
    // the path instead of a count.
    page->row_delete_button(b)->click();
    EXPECT_EQ(confirm->title, QStringLiteral("Confirm"));
    EXPECT_EQ(confirm->text, QStringLiteral("Move this file to the Trash?\n\n") + b);

    auto done = finish_delete();
    EXPECT_EQ(done.text, QStringLiteral("Moved 1 file(s) to the Trash.\nFailed: 0."));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(trashed_copy_of(b).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(history().empty()) << "nothing was freed";
    EXPECT_EQ(page->group_count(), 0);
}

// Two groups are deleted in one go, and the file to keep in the first has changed after the scan.
// That group must be left whole while the other is still processed.
TEST_F(DuplicateFilesPageTest, AKeptCopyChangedSinceTheScanLeavesItsGroupAloneAndSaysWhy)
{
    const QByteArray content(static_cast<int>(2 * KIB), 'k');
    const QString a = file(QStringLiteral("a.txt"), content);
    const QString b = file(QStringLiteral("b.txt"), content);
    const QString c = file(QStringLiteral("c.txt"), "pair");
    const QString d = file(QStringLiteral("d.txt"), "pair");
    const QDateTime base(QDate(2022, 3, 1), QTime(12, 0));
    // Files a and c get a date in 2022, while b and d keep the time they were written. The default
    // rule keeps the oldest exact copy, so b and d are ticked.
    set_modified(a, base);
    set_modified(c, base);
    scan_texts_in_folder();
    scan();
    ASSERT_EQ(page->group_count(), 2);
    page->select_duplicates_button()->click();
    EXPECT_EQ(ticked_paths(), (QStringList{b, d}));
    EXPECT_TRUE(page->row_keep_mark(a)->isVisibleTo(page.get()));

    // Minutes later the user has edited the copy the page would keep.
    QByteArray edited = content;
    // One byte differs and the length stays at 2048, so the size cannot give the change away; the
    // content has to be compared again before b may go.
    edited[edited.size() - 1] = 'E';
    test::write_file(a, edited);
    auto confirm = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    page->delete_selected_button()->click();
    const auto done = finish_delete();
    EXPECT_EQ(done.title, QStringLiteral("Deleted"));
    // The count covers d alone. File b is not a failure but part of a group left as it was, so it
    // shows up in the extra paragraph, which names the changed file and the reason.
    EXPECT_EQ(done.text,
              QStringLiteral("Moved 1 file(s) to the Trash.\nFailed: 0.\n\n"
                             "1 group(s) left as they were, because a copy to keep is not what the scan saw:\n")
                  + a + QStringLiteral(": its content no longer matches its copies"));
    EXPECT_TRUE(QFileInfo::exists(b)) << "the only copy of the old content stays";
    EXPECT_FALSE(QFileInfo::exists(d));
    // The refused group stays on show as it was, ticks and all.
    ASSERT_EQ(page->group_count(), 1);
    EXPECT_TRUE(page->check_box(b)->isChecked());
    EXPECT_EQ(page->check_box(d), nullptr);
}

TEST_F(DuplicateFilesPageTest, CancelStopsTheScanAndSaysWhatItFound)
{
    // The content is i % 50, so 200 files share 50 contents, four files to each. A scan that
    // reaches its end therefore finds 50 groups.
    for (int i = 0; i < 200; ++i)
        file(QStringLiteral("f%1.txt").arg(i), QByteArray::number(i % 50));
    scan_texts_in_folder();
    EXPECT_FALSE(page->cancel_button()->isEnabled());

    page->scan_button()->click();
    ASSERT_TRUE(page->cancel_button()->isEnabled());
    // A simulated mouse click goes through the widget's event handling, as a user's would. The
    // button must be disabled again right after it, before the worker has had the chance to stop.
    QTest::mouseClick(page->cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(page->cancel_button()->isEnabled());
    ASSERT_TRUE(test::wait_until([&] { return !page->is_busy(); }));

    const QString status = page->status_label()->text();
    const QRegularExpression said(QStringLiteral(
        "^The scan stopped after (\\d+) file\\(s\\)\\. Found (\\d+) duplicate group\\(s\\) among them\\.$"));
    const QRegularExpressionMatch match = said.match(status);
    ASSERT_TRUE(match.hasMatch()) << status.toStdString();
    // How far the scan got depends on timing, so there is an upper bound instead of a fixed
    // number. What must hold is that the sentence and the page agree on the groups.
    EXPECT_LE(match.captured(1).toInt(), 200);
    // The box counts the groups that are on show.
    EXPECT_EQ(match.captured(2).toInt(), page->group_count());
    EXPECT_EQ(static_cast<int>(page->card_titles().size()), page->group_count());
    EXPECT_FALSE(page->cancel_button()->isEnabled());
    EXPECT_TRUE(page->scan_button()->isEnabled());

    // The next scan runs to its end again.
    EXPECT_EQ(scan(), QStringLiteral("Found 50 duplicate group(s)."));
    EXPECT_EQ(page->group_count(), 50);
}

TEST_F(DuplicateFilesPageTest, LookAlikeImagesAreNamedSoInTheirCardHeader)
{
    // The same picture at two sizes: no byte in common, one look.
    test::make_picture(folder + QStringLiteral("/big.png"), 400, 300, 1);
    // Half of 400 × 300 is 200 × 150. Only the perceptual comparison can bring the two files
    // together, so its box is ticked before the scan.
    test::make_resized_copy(folder + QStringLiteral("/big.png"), folder + QStringLiteral("/small.png"), 0.5);
    use_only(DuplicateFileCategory::IMAGES);
    page->perceptual_box()->setChecked(true);
    add_source(folder);
    scan();
    EXPECT_EQ(page->card_titles(),
              QStringList{QStringLiteral("Group 1 \u2014 2 files \u00b7 Look-alike images \u00b7 Images")});
}

// Runs the window test once per theme on top of the usual fixture. The fixture's own page is built
// as well, but the test works with the page inside the main window.
class DuplicateResultsWindowTest : public DuplicateFilesPageTest, public ::testing::WithParamInterface<Theme> {};

TEST_P(DuplicateResultsWindowTest, AtTheSmallestWindowNothingIsCutOrCoveredAndFiveResultRowsShow)
{
    // The real style sheet, whose paddings decide what fits.
    app_paths::override_resource_dir(QStringLiteral(KORVANE_SOURCE_DIR "/resources"));
    theme::apply(GetParam());
    // Sixty characters in one folder name, below another long one, make the paths too wide for a
    // row at the smallest window, so the cutting is really put to the test.
    const QString deep = folder + QStringLiteral("/a folder with a long name/") + QString(60, QLatin1Char('n'));
    QStringList paths;
    for (int group = 0; group < 3; ++group) {
        for (int copy = 0; copy < 3; ++copy) {
            // Three groups of three files, where the content is the group's number. Nine rows are
            // more than the five that must be in view.
            paths.append(test::write_file(deep + QStringLiteral("/copy %1 of group %2.txt").arg(copy).arg(group),
                                          QByteArray::number(group)));
        }
    }

    MainWindow window(*container);
    window.resize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    window.show();
    // Widths and positions mean something only once the window is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.navigate(QStringLiteral("duplicate_files"));
    auto* shown = qobject_cast<DuplicateFilesPage*>(window.page(QStringLiteral("duplicate_files")));
    ASSERT_NE(shown, nullptr);
    // Set by hand because use_only() and add_source() work on the fixture's page, not on the one
    // inside this window.
    for (DuplicateFileCategory category : all_duplicate_file_categories())
        shown->category_box(category)->setChecked(category == DuplicateFileCategory::TXT);
    QComboBox* scope = shown->source_selector()->scope_box();
    scope->setCurrentIndex(scope->findData(QStringLiteral("folders")));
    shown->source_selector()->set_folder_chooser([this](QWidget*, const QString&) { return folder; });
    button_in(shown->source_selector()->folders_group(), QStringLiteral("Add Folder"))->click();
    shown->scan_button()->click();
    ASSERT_TRUE(test::wait_until([&] { return !shown->is_busy(); }));
    ASSERT_EQ(shown->group_count(), 3);
    // Lets the layout place the cards that the scan has just added before they are measured.
    QCoreApplication::processEvents();

    // The page fits the window instead of pushing it wider or taller.
    EXPECT_EQ(window.size(), QSize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT));
    // A button narrower than its size hint would have its label cut. Hidden ones are skipped, as
    // they have not been given a proper width.
    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(shown))
            continue;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    const QStringList overlaps = test::overlapping_controls(shown);
    EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(QLatin1Char('\n')).toStdString();

    // Five rows in view at once, one line each, the long path cut with all of it in the tooltip.
    const ElidedLabel* first = shown->row_label(paths.first());
    ASSERT_NE(first, nullptr);
    QScrollArea* results = nullptr;
    for (QScrollArea* area : shown->findChildren<QScrollArea*>()) {
        if (area->isAncestorOf(first))
            results = area;
    }
    ASSERT_NE(results, nullptr);
    QWidget* viewport = results->viewport();
    int in_view = 0;
    for (const QString& path : paths) {
        const ElidedLabel* label = shown->row_label(path);
        ASSERT_NE(label, nullptr);
        // The label's rectangle is converted to the viewport's coordinates, so that contains() is
        // true only for a label that lies wholly in the visible part; a row cut at the edge does
        // not count towards the five.
        const QRect rect(label->mapTo(viewport, QPoint(0, 0)), label->size());
        if (viewport->rect().contains(rect))
            ++in_view;
        EXPECT_EQ(label->toolTip(), label->full_text()) << "a path this long is cut";
        // text() is what is drawn after the cutting, and it must fit the label; the full path is
        // compared with the tooltip above.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
    EXPECT_GE(in_view, 5);

    // The style sheet and the resource folder belong to the whole process, so they are put back
    // for the tests that run after this one.
    qApp->setStyleSheet(QString());
    app_paths::override_resource_dir(QString());
}

INSTANTIATE_TEST_SUITE_P(BothThemes, DuplicateResultsWindowTest, ::testing::Values(Theme::DARK, Theme::LIGHT));

// Opens the page in the smallest window and in a large one and measures the settings area without
// scanning. The same layout has to scroll in the first and to stand fully open in the second.
TEST_F(DuplicateFilesPageTest, SettingsTakeTheHeightTheyNeedAndNoCategoryCoversAnother)
{
    app_paths::override_resource_dir(QStringLiteral(KORVANE_SOURCE_DIR "/resources"));
    theme::apply(Theme::DARK);
    struct Case {
        QSize window;
        bool settings_fit;
    };
    // The smallest window cannot show every setting and five result rows, so its settings
    // scroll; a large one shows them whole, with the Scan button right below them.
    const Case cases[] = {{QSize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT), false}, {QSize(1600, 1000), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        // Created inside the loop, so the window and its page are gone before the next size is
        // tried.
        MainWindow window(*container);
        window.resize(c.window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.navigate(QStringLiteral("duplicate_files"));
        auto* shown = qobject_cast<DuplicateFilesPage*>(window.page(QStringLiteral("duplicate_files")));
        ASSERT_NE(shown, nullptr);
        QCoreApplication::processEvents();

        QVector<QCheckBox*> boxes;
        for (DuplicateFileCategory category : all_duplicate_file_categories())
            boxes.append(shown->category_box(category));
        for (int i = 0; i < boxes.size(); ++i) {
            EXPECT_GE(boxes[i]->width(), boxes[i]->sizeHint().width()) << boxes[i]->text().toStdString();
            // Starting at i + 1 compares each pair once. geometry() is relative to the parent
            // widget, so the comparison holds for boxes that share one.
            for (int j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(boxes[i]->geometry().intersects(boxes[j]->geometry()))
                    << boxes[i]->text().toStdString() << " covers " << boxes[j]->text().toStdString();
            }
        }

        QScrollArea* settings = nullptr;
        for (QScrollArea* area : shown->findChildren<QScrollArea*>()) {
            // Looks for the area whose content holds the category boxes, which tells the settings
            // from the results area.
            if (area->widget() != nullptr && area->widget()->isAncestorOf(boxes.first()))
                settings = area;
        }
        ASSERT_NE(settings, nullptr);
        // Both conditions are needed: the viewport must offer the height the content asks for at
        // least, and the scroll bar must not be there.
        const bool fits = settings->viewport()->height() >= settings->widget()->minimumSizeHint().height()
                          && !settings->verticalScrollBar()->isVisible();
        EXPECT_EQ(fits, c.settings_fit);
        if (c.settings_fit) {
            // Finds the lowest edge of the visible parts in the page's coordinates, the same ones
            // used for the top of the Scan button. The container's own bottom would not do, since
            // it can be stretched past its last control.
            int settings_bottom = 0;
            for (QWidget* part : settings->widget()->findChildren<QWidget*>()) {
                if (part->isVisibleTo(shown))
                    settings_bottom = std::max(settings_bottom, part->mapTo(shown, QPoint(0, part->height())).y());
            }
            const int scan_top = shown->scan_button()->mapTo(shown, QPoint(0, 0)).y();
            EXPECT_LE(scan_top - settings_bottom, 24) << "no empty band between the settings and Scan";
        }
    }
    qApp->setStyleSheet(QString());
    app_paths::override_resource_dir(QString());
}

// Asks the same question twice, first with No and then with Yes, to show that declining changes
// nothing and that the counts are the same afterwards.
TEST_F(DuplicateFilesPageTest, DeleteAllKeepsWhatTheRuleKeepsAndLeavesLookAlikes)
{
    const QByteArray three(static_cast<int>(KIB + KIB / 2), '3');
    const QByteArray two(static_cast<int>(2 * KIB), '2');
    const QString a1 = file(QStringLiteral("a1.txt"), three);
    const QString a2 = file(QStringLiteral("a2.txt"), three);
    const QString a3 = file(QStringLiteral("a3.txt"), three);
    const QString b1 = file(QStringLiteral("b1.txt"), two);
    const QString b2 = file(QStringLiteral("b2.txt"), two);
    const QDateTime base(QDate(2022, 3, 1), QTime(12, 0));
    // In the first group a2 is oldest, with a1 ten and a3 twenty days later; in the second b2 is
    // four days older than b1. The kept files are not the first by name, so a rule that just took
    // the first row would fail here.
    set_modified(a1, base.addDays(10));
    set_modified(a2, base);
    set_modified(a3, base.addDays(20));
    set_modified(b1, base.addDays(5));
    set_modified(b2, base.addDays(1));
    scan_texts_in_folder();
    scan();
    ASSERT_EQ(page->group_count(), 2);

    const QString expected_question =
        QStringLiteral("Delete 3 duplicate file(s)?\n\n"
                       "One copy will be kept per group of exact copies, by the rule \"Best copy (recommended)\"; "
                       "look-alikes stay.\n"
                       "All deleted files will be moved to the Trash.");
    // Three files are to go: two from the group of three and one from the pair.
    auto declined = test::answer_next_modal(test::press(QStringLiteral("No")));
    page->delete_all_button()->click();
    EXPECT_EQ(declined->title, QStringLiteral("Delete All Duplicates"));
    EXPECT_EQ(declined->text, expected_question);
    EXPECT_FALSE(page->is_busy());
    for (const QString& path : {a1, a2, a3, b1, b2})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    auto confirm = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    page->delete_all_button()->click();
    EXPECT_EQ(confirm->text, expected_question);
    auto done = finish_delete();
    EXPECT_EQ(done.title, QStringLiteral("Delete All Complete"));
    // a1 and a3 have 1536 bytes each and b1 has 2048, together 5120, which is shown as "5.0 KB"
    // and stored as 5 * KIB in the history.
    EXPECT_EQ(done.text, QStringLiteral("Moved 3 duplicate(s) to the Trash.\nFailed: 0.\nSpace recovered: 5.0 KB"));

    for (const QString& kept : {a2, b2})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    for (const QString& moved : {a1, a3, b1}) {
        EXPECT_FALSE(QFileInfo::exists(moved)) << moved.toStdString();
        EXPECT_FALSE(trashed_copy_of(moved).isEmpty()) << moved.toStdString();
    }

    const std::vector<HistoryEntry> entries = history();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries.front().summary, QStringLiteral("Deleted 3 duplicate files"));
    EXPECT_EQ(entries.front().bytes_saved, 5 * KIB);
    EXPECT_EQ(entries.front().files_processed, 3);

    // The deletion's figures reach the progress panel.
    bool deletion_reported = false;
    // The scan's records are still in the list, so the loop picks out those that carry deletion
    // figures, and the flag makes sure there was at least one.
    for (const ProgressRecord& record : records) {
        if (record.contains("deleted_files")) {
            EXPECT_EQ(record.value("deleted_files", 0), 3);
            EXPECT_EQ(record.value("freed", std::int64_t{0}), 5 * KIB);
            deletion_reported = true;
        }
    }
    EXPECT_TRUE(deletion_reported);

    EXPECT_EQ(page->group_count(), 0);
    EXPECT_TRUE(page->card_titles().isEmpty());
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("No duplicates left."));
}

TEST_F(DuplicateFilesPageTest, SecondDeleteWhileOneRunsIsRefusedAsBusy)
{
    // Enough copies that the first delete is still moving files while the second is asked
    // for; the page learns that it ended only from the event loop, which the Confirm box
    // runs, so the first delete must outlast that box.
    constexpr int COPIES = 400;
    for (int i = 0; i < COPIES; ++i)
        file(QStringLiteral("copy%1.txt").arg(i, 4, 10, QLatin1Char('0')), "same");
    scan_texts_in_folder();
    scan();
    ASSERT_EQ(page->group_count(), 1);
    page->select_duplicates_button()->click();
    // Worked out while the group still exists, since the page drops it once a single file is left.
    const QString kept = kept_path(page->groups().front(), DuplicateKeepStrategy::BEST);

    auto first = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    page->delete_selected_button()->click();
    ASSERT_EQ(first->text, QStringLiteral("Move %1 file(s) to the Trash?").arg(COPIES - 1));
    EXPECT_TRUE(page->is_busy());
    EXPECT_FALSE(page->scan_button()->isEnabled());
    EXPECT_FALSE(page->select_duplicates_button()->isEnabled());
    EXPECT_FALSE(page->delete_all_button()->isEnabled());
    ASSERT_TRUE(page->row_delete_button(kept)->isEnabled()) << "row buttons stay usable while busy";

    // Filled in by the handler below while the click is still running, so it has to be declared
    // outside and captured by reference.
    std::shared_ptr<test::ModalSeen> busy;
    // Two boxes open one after the other within a single click. The answer to the second must be
    // armed before Yes is pressed on the first, because the test gets no turn between them.
    auto second = test::answer_next_modal([&busy](QWidget* modal) {
        busy = test::answer_next_modal(test::press(QStringLiteral("OK")));
        test::press(QStringLiteral("Yes"))(modal);
    });
    page->row_delete_button(kept)->click();
    EXPECT_EQ(second->title, QStringLiteral("Confirm"));
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->title, QStringLiteral("Busy"));
    EXPECT_EQ(busy->text, QStringLiteral("A delete operation is already in progress."));

    // The refused delete left the running one alone: it moves all it was given.
    auto done = finish_delete();
    // The result counts 399 files, as in the first question: the refused request for the kept file
    // must be neither added to it nor carried out afterwards.
    EXPECT_EQ(done.title, QStringLiteral("Deleted"));
    EXPECT_EQ(done.text, QStringLiteral("Moved %1 file(s) to the Trash.\nFailed: 0.").arg(COPIES - 1));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(page->group_count(), 0);
}

// The moment of the stop is left to timing, so the test takes the number from the result box and
// checks that files, trash, history and page all agree with it.
TEST_F(DuplicateFilesPageTest, CancelStopsADeletionBetweenFilesAndSaysWhatWent)
{
    // Enough copies that the deletion is still running when Cancel is clicked.
    constexpr int COPIES = 400;
    QStringList paths;
    for (int i = 0; i < COPIES; ++i)
        paths.append(file(QStringLiteral("copy%1.txt").arg(i, 4, 10, QLatin1Char('0')), "same"));
    scan_texts_in_folder();
    scan();
    ASSERT_EQ(page->group_count(), 1);

    auto confirm = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    // One of the 400 copies is kept, so a deletion that is not stopped would move 399.
    page->delete_all_button()->click();
    ASSERT_TRUE(confirm->shown);
    ASSERT_TRUE(page->cancel_button()->isEnabled()) << "a deletion can be stopped";
    page->cancel_button()->click();
    EXPECT_FALSE(page->cancel_button()->isEnabled()) << "asked once is enough";

    const auto done = finish_delete();
    EXPECT_EQ(done.title, QStringLiteral("Delete Cancelled"));
    const QRegularExpression said(
        QStringLiteral("^Moved (\\d+) file\\(s\\) to the Trash before the stop\\.\nFailed: 0\\.$"));
    const QRegularExpressionMatch match = said.match(done.text);
    ASSERT_TRUE(match.hasMatch()) << done.text.toStdString();
    const int moved = match.captured(1).toInt();
    // Strictly fewer than 399, otherwise the deletion would have finished before the stop reached
    // it and the test would show nothing.
    EXPECT_LT(moved, COPIES - 1) << "the stop came before the end";

    // Exactly the files it said it moved are in the trash; the others are where they were.
    int in_place = 0;
    int trashed = 0;
    // A file that is neither in its place nor recorded in the trash is counted on neither side, so
    // a lost file makes the sums below fail.
    for (const QString& path : paths) {
        if (QFileInfo::exists(path))
            ++in_place;
        else if (!trashed_copy_of(path).isEmpty())
            ++trashed;
    }
    EXPECT_EQ(trashed, moved);
    EXPECT_EQ(in_place, COPIES - moved);
    const std::vector<HistoryEntry> entries = history();
    // The stop may come before the first file is moved. The history is checked only when something
    // went, and then it must hold the number from the box.
    if (moved > 0) {
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries.front().files_processed, moved);
    }
    // The copies that stayed are still on show.
    EXPECT_EQ(page->group_count(), in_place > 1 ? 1 : 0);
    // With the work over there is nothing left to stop, so the button stays disabled until the
    // next run.
    EXPECT_FALSE(page->cancel_button()->isEnabled());
}

} // namespace
} // namespace korvane
