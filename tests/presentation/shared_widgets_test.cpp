/*
 * Drives the shared dialogs and selectors through their buttons, keys and setters, and checks what
 * they return and show. Two helpers replace the user: test::answer_next_modal is armed before a
 * call that opens a modal box, and ScriptedChooser supplies the folders that the selectors would
 * otherwise ask the system for. The selector tests click a button by its text and then compare the
 * widget's own list or path with the scripted answers. ScanSourceSelector combines the pieces,
 * since its chosen scope decides whether the drives, the folder list or the whole computer is
 * returned.
 */
#include "fixtures/modal_answer.h"
#include "infrastructure/filesystem/drives.h"
#include "presentation/components/confirm_dialog.h"
#include "presentation/components/destination_selector.h"
#include "presentation/components/elided_label.h"
#include "presentation/components/folder_selector.h"
#include "presentation/components/message_boxes.h"
#include "presentation/components/scan_source_selector.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

namespace korvane {
namespace {

// Searches all descendants and returns the first whose text is exactly the same, or null. Where a
// text may occur twice, pass a narrower root, as the scan tests do with folders_group().
QPushButton* button_with_text(const QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Calls the button directly instead of sending a mouse event, so it also works on a widget that
// was never shown. If the button is not found, only this helper ends and the calling test goes on.
void click(const QWidget* root, const QString& text)
{
    QPushButton* button = button_with_text(root, text);
    ASSERT_NE(button, nullptr) << "no button " << text.toStdString();
    button->click();
}

// Takes hidden labels as well, so a text missing from the result means that no such label exists,
// not that it is out of sight.
QStringList label_texts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

QStringList repeated(int times, const QString& text)
{
    QStringList texts;
    for (int i = 0; i < times; ++i)
        texts.append(text);
    return texts;
}

// Stands in for the system folder chooser: hands out the scripted answers in order (the
// empty text is a cancel) and records how it was asked. Declare it before the widget that
// holds it.
struct ScriptedChooser {
    // Used up from the front, one for each request. Once the list is empty, further requests count
    // as cancels.
    QStringList answers;
    // Gets one entry for each request, cancels included, so its length tells how often the chooser
    // was opened.
    QStringList titles;
    // Plain pointers, not owned: they are good only while the widgets that asked are alive.
    QVector<QWidget*> parents;

    FolderChooser chooser()
    {
        // The function captures this, so it reads and records in this very object. A copy of the
        // struct would not receive what a widget asks through it.
        return [this](QWidget* parent, const QString& title) {
            titles.append(title);
            parents.append(parent);
            // takeFirst() must not be called on an empty list, hence the check before it.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }
};

// Sends a key to whatever the dialog focuses, as a user's key press would reach it.
void press_key_in(QWidget* modal, Qt::Key key)
{
    // focusWidget() is null when nothing inside the dialog has taken the focus; the key then goes
    // to the dialog itself.
    QWidget* target = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
    QTest::keyClick(target, key);
}

// --- ConfirmDialog --------------------------------------------------------------------

struct AskCase {
    const char* label;
    std::optional<const char*> confirm_label; // none: ask() with its default arguments
    // Runs while the dialog is open and receives it. It has to close the dialog, since ask() does
    // not return before that.
    std::function<void(QWidget*)> answer;
    bool expected;
};

// Goes through the ways out of the dialog, by button, key, window close and reject. Only pressing
// the confirm button, or Enter while it is the one to take the key, may give true.
TEST(ConfirmDialogTest, AskIsTrueOnlyThroughTheConfirmButton)
{
    const std::vector<AskCase> cases{
        {"confirm button", "Remove", test::press(QStringLiteral("Remove")), true},
        {"default confirm label", std::nullopt, test::press(QStringLiteral("Delete")), true},
        {"cancel button", "Remove", test::press(QStringLiteral("Cancel")), false},
        {"window close button", "Remove", [](QWidget* modal) { modal->close(); }, false},
        {"reject", "Remove", test::reject_dialog(), false},
        {"Escape", "Remove", [](QWidget* modal) { press_key_in(modal, Qt::Key_Escape); }, false},
        {"Enter", "Remove", [](QWidget* modal) { press_key_in(modal, Qt::Key_Return); }, true},
        {"Enter on a focused Cancel", "Remove",
         [](QWidget* modal) {
             QPushButton* cancel = button_with_text(modal, QStringLiteral("Cancel"));
             ASSERT_NE(cancel, nullptr);
             // In a QDialog the focused push button takes Return ahead of the default one. So the
             // key that confirmed in the case before must cancel here.
             cancel->setFocus();
             QTest::keyClick(cancel, Qt::Key_Return);
         },
         false},
    };
    QWidget parent;
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Armed first, because ask() blocks until the dialog has been answered.
        const auto seen = test::answer_next_modal(c.answer);
        const QString title = QStringLiteral("Remove Track");
        const QString message = QStringLiteral("Remove this track from the library?");
        // Two calls, because the default label applies only when the argument is left out. The
        // case without a label then has to find a button named "Delete".
        const bool answer = c.confirm_label
                                ? ConfirmDialog::ask(&parent, title, message, QLatin1String(*c.confirm_label))
                                : ConfirmDialog::ask(&parent, title, message);
        // Without this check, a false answer could also mean that no dialog came up.
        EXPECT_TRUE(seen->shown);
        EXPECT_EQ(seen->title, title);
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(ConfirmDialogTest, CarriesTheThemeNamesAndMakesConfirmTheDefault)
{
    struct Case {
        bool danger;
        const char* confirm_name;
    };
    for (const Case c : {Case{true, "dangerButton"}, Case{false, "primaryButton"}}) {
        SCOPED_TRACE(c.confirm_name);
        // Built but never run, so its parts can be looked at without anything blocking or needing
        // an answer.
        ConfirmDialog dialog(QStringLiteral("Clear History"), QStringLiteral("All entries go."),
                             QStringLiteral("Clear"), QStringLiteral("Keep"), c.danger);
        EXPECT_EQ(dialog.objectName(), QStringLiteral("confirmDialog"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Clear History"));
        EXPECT_TRUE(dialog.isModal());
        EXPECT_FALSE(dialog.confirmed());

        const auto* title = dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"));
        const auto* message = dialog.findChild<QLabel*>(QStringLiteral("dialogMessage"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Clear History"));
        EXPECT_EQ(message->text(), QStringLiteral("All entries go."));
        EXPECT_TRUE(message->wordWrap());

        const QPushButton* confirm = button_with_text(&dialog, QStringLiteral("Clear"));
        const QPushButton* cancel = button_with_text(&dialog, QStringLiteral("Keep"));
        ASSERT_NE(confirm, nullptr);
        ASSERT_NE(cancel, nullptr);
        // The danger flag is expected to change the object name, which the style sheets can select
        // on, but not the default button: confirm keeps that role in both cases.
        EXPECT_EQ(confirm->objectName(), QLatin1String(c.confirm_name));
        EXPECT_EQ(cancel->objectName(), QStringLiteral("ghostButton"));
        EXPECT_TRUE(confirm->isDefault());
        EXPECT_FALSE(cancel->isDefault());
    }
}

// --- FolderSelector -------------------------------------------------------------------

TEST(MessageBoxesTest, OutsideWordsAreShownAsPlainTextAndTheAnswerComesBack)
{
    struct Case {
        const char* answer;
        QMessageBox::StandardButton expected;
    };
    const Case cases[] = {{"Yes", QMessageBox::Yes}, {"No", QMessageBox::No}};
    for (const Case& c : cases) {
        QWidget parent;
        // Starts with another value than the expected one, so PlainText can only have been read
        // from the box.
        Qt::TextFormat seen_format = Qt::AutoText;
        // The format has to be read in here, while the box is open, because question() returns
        // only once it is closed. The same callback then presses the button, which lets the call
        // come back.
        const auto seen = test::answer_next_modal([&](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box))
                seen_format = message->textFormat();
            test::press(QString::fromLatin1(c.answer))(box);
        });
        // Under Qt's automatic format this text would pass for rich text and be drawn as a heading
        // with an image. As plain text the tags stay readable characters.
        const QString markup = QStringLiteral("Remove <img src=/dev/zero><h1>clip</h1>?");
        EXPECT_EQ(message_boxes::question(&parent, QStringLiteral("Confirm"), markup), c.expected);
        EXPECT_TRUE(seen->shown);
        EXPECT_EQ(seen->text, markup);
        EXPECT_EQ(seen_format, Qt::PlainText);
    }
}

TEST(FolderSelectorTest, AddFolderListsEachExactTextOnce)
{
    ScriptedChooser chooser;
    // One answer for each of the six clicks. The third repeats the first and the fourth is a
    // cancel, so four folders remain. /data/A and /data/a/ are kept because neither case nor a
    // closing slash is evened out.
    chooser.answers =
        QStringList{QStringLiteral("/data/a"), QStringLiteral("/data/b"), QStringLiteral("/data/a"), QString(),
                    QStringLiteral("/data/A"), QStringLiteral("/data/a/")};
    FolderSelector selector;
    selector.set_folder_chooser(chooser.chooser());

    for (int i = 0; i < 6; ++i)
        click(&selector, QStringLiteral("Add Folder"));

    // A cancel adds nothing; only the identical text counts as a repeat.
    EXPECT_EQ(selector.folders(), (QStringList{QStringLiteral("/data/a"), QStringLiteral("/data/b"),
                                               QStringLiteral("/data/A"), QStringLiteral("/data/a/")}));
    EXPECT_EQ(chooser.titles, repeated(6, QStringLiteral("Select Folder")));
    // front() needs a list that is not empty, so this has to stop the test first.
    ASSERT_FALSE(chooser.parents.isEmpty());
    ASSERT_NE(chooser.parents.front(), nullptr);
    // Compares windows and not widgets, so the parent may be the selector or something inside it.
    EXPECT_EQ(chooser.parents.front()->window(), selector.window());
}

TEST(FolderSelectorTest, SetFoldersReplacesTheListAndKeepsRepeats)
{
    ScriptedChooser chooser;
    chooser.answers = QStringList{QStringLiteral("/b"), QStringLiteral("/c")};
    FolderSelector selector;
    selector.set_folder_chooser(chooser.chooser());
    // Gives the next call something to replace; if set_folders appended, /old would still be
    // listed.
    selector.set_folders({QStringLiteral("/old")});

    selector.set_folders({QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/b")});
    EXPECT_EQ(selector.folders(), (QStringList{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/b")}));

    // The button still refuses a folder the restored list already holds.
    click(&selector, QStringLiteral("Add Folder"));
    // The first click was offered /b, which is listed already, and added nothing. This one is
    // offered /c, which is new and goes to the end.
    click(&selector, QStringLiteral("Add Folder"));
    EXPECT_EQ(selector.folders(),
              (QStringList{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
}

TEST(FolderSelectorTest, RemoveDropsEverySelectedEntry)
{
    struct Case {
        const char* label;
        std::vector<int> selected_rows;
        QStringList expected;
    };
    const QStringList start{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d")};
    const std::vector<Case> cases{
        {"nothing selected", {}, start},
        {"one", {1}, {QStringLiteral("/a"), QStringLiteral("/c"), QStringLiteral("/d")}},
        {"apart", {0, 2}, {QStringLiteral("/b"), QStringLiteral("/d")}},
        {"all", {0, 1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FolderSelector selector;
        selector.set_folders(start);
        // Adds to the selection only while the list allows several selected rows. In a
        // single-selection list each call would drop the row selected before it.
        for (const int row : c.selected_rows)
            selector.list()->item(row)->setSelected(true);
        click(&selector, QStringLiteral("Remove"));
        EXPECT_EQ(selector.folders(), c.expected);
    }
}

TEST(FolderSelectorTest, ShowsItsLabelOnlyWhenGivenOne)
{
    FolderSelector by_default;
    FolderSelector named(QStringLiteral("Destination Folders"));
    // The braces are needed, as round ones would declare a function. An empty text is not the same
    // as no argument: the default gives "Source Folders", the empty text gives no label at all.
    FolderSelector unnamed{QString()};
    EXPECT_EQ(label_texts(&by_default), QStringList{QStringLiteral("Source Folders")});
    EXPECT_EQ(label_texts(&named), QStringList{QStringLiteral("Destination Folders")});
    EXPECT_EQ(label_texts(&unnamed), QStringList());
}

// --- DestinationSelector --------------------------------------------------------------

TEST(DestinationSelectorTest, NeverBrowsedIsEmptyAndShowsThePlaceholder)
{
    DestinationSelector selector;
    const ElidedLabel* path_label = selector.path_label();
    // The path stays empty while the label shows a phrase, so code that asks whether a folder was
    // chosen has to look at path(), not at the label.
    EXPECT_EQ(selector.path(), QString());
    EXPECT_EQ(path_label->full_text(), QStringLiteral("Not selected"));
    EXPECT_TRUE(path_label->property("placeholder").toBool());
    EXPECT_TRUE(label_texts(&selector).contains(QStringLiteral("Destination")));
}

TEST(DestinationSelectorTest, BrowseReplacesThePathAndACancelKeepsIt)
{
    ScriptedChooser chooser;
    // The cancel sits between two real answers, so it is tested against a path that is already
    // set. The path must read one, one and then two.
    chooser.answers = QStringList{QStringLiteral("/out/one"), QString(), QStringLiteral("/out/two")};
    DestinationSelector selector(QStringLiteral("Output Folder"));
    selector.set_folder_chooser(chooser.chooser());
    const ElidedLabel* path_label = selector.path_label();

    const QStringList expected{QStringLiteral("/out/one"), QStringLiteral("/out/one"), QStringLiteral("/out/two")};
    for (const QString& path : expected) {
        click(&selector, QStringLiteral("Browse"));
        EXPECT_EQ(selector.path(), path);
        EXPECT_EQ(path_label->full_text(), path);
        EXPECT_FALSE(path_label->property("placeholder").toBool());
    }
    EXPECT_EQ(chooser.titles, repeated(3, QStringLiteral("Select Destination")));
}

TEST(DestinationSelectorTest, SetPathShowsThePlaceholderForTheEmptyText)
{
    DestinationSelector selector;
    const ElidedLabel* path_label = selector.path_label();

    selector.set_path(QStringLiteral("/photos/sorted"));
    EXPECT_EQ(selector.path(), QStringLiteral("/photos/sorted"));
    EXPECT_EQ(path_label->full_text(), QStringLiteral("/photos/sorted"));
    EXPECT_FALSE(path_label->property("placeholder").toBool());

    // Goes back to empty after a real path, so both the phrase and the placeholder property have
    // to be restored, not just left as they were at the start.
    selector.set_path(QString());
    EXPECT_EQ(selector.path(), QString());
    EXPECT_EQ(path_label->full_text(), QStringLiteral("Not selected"));
    EXPECT_TRUE(path_label->property("placeholder").toBool());
}

TEST(DestinationSelectorTest, ALongPathIsCutInTheMiddleWithTheWholePathAsTooltip)
{
    DestinationSelector selector;
    // The 200 letters make the path far too wide for the 600 pixels given below, while its start
    // and end stay recognisable.
    const QString path =
        QStringLiteral("/home/someone/Pictures/") + QString(200, QLatin1Char('x')) + QStringLiteral("/sorted by year");
    selector.set_path(path);
    selector.resize(600, 40);
    selector.show();
    const ElidedLabel* label = selector.path_label();
    // How much is cut depends on the real width, so the window has to be up and laid out before
    // the label is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
    // The path asks for no width: the selector keeps the width it was given.
    EXPECT_EQ(selector.width(), 600);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("/home/"))) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("sorted by year"))) << label->text().toStdString();
    // The character is the single ellipsis sign, not three dots.
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    // The shortened text must itself fit the label, measured in the label's own font.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_EQ(label->toolTip(), path);

    // A path that fits is shown whole, without a tooltip.
    selector.set_path(QStringLiteral("/out"));
    EXPECT_EQ(label->text(), QStringLiteral("/out"));
    EXPECT_TRUE(label->toolTip().isEmpty());
}

// --- ScanSourceSelector ---------------------------------------------------------------

class ScanSourceSelectorTest : public ::testing::Test {
protected:
    // Looks the scope up by its item data and not by the text on show, so a change of wording does
    // not touch the tests. findData gives -1 for an unknown value, and setting that index would
    // clear the choice.
    void choose_scope(const char* value)
    {
        const int index = selector.scope_box()->findData(QLatin1String(value));
        ASSERT_GE(index, 0) << value;
        selector.scope_box()->setCurrentIndex(index);
    }

    // Searches the drives group alone, so a check box elsewhere in the selector would not be
    // counted as a drive.
    QList<QCheckBox*> drive_boxes() const { return selector.drives_group()->findChildren<QCheckBox*>(); }

    // Declared before the selector and therefore destroyed after it, because the function given to
    // the selector points back to this object.
    ScriptedChooser chooser;
    ScanSourceSelector selector;
};

TEST_F(ScanSourceSelectorTest, StartsWithTheEntireComputerAndOffersThreeScopes)
{
    const QComboBox* scope = selector.scope_box();
    ASSERT_EQ(scope->count(), 3);
    const QStringList texts{QStringLiteral("Entire Computer"), QStringLiteral("Selected Drives"),
                            QStringLiteral("Selected Folders")};
    const QStringList values{QStringLiteral("entire"), QStringLiteral("drives"), QStringLiteral("folders")};
    for (int i = 0; i < scope->count(); ++i) {
        EXPECT_EQ(scope->itemText(i), texts.at(i));
        // These are the values that choose_scope and the other tests go by.
        EXPECT_EQ(scope->itemData(i).toString(), values.at(i));
    }
    EXPECT_EQ(scope->currentIndex(), 0);
    EXPECT_EQ(selector.get_sources(), get_whole_computer_roots());
}

TEST_F(ScanSourceSelectorTest, ShowsOnlyTheGroupOfTheChosenScope)
{
    struct Step {
        const char* scope;
        bool drives_shown;
        bool folders_shown;
    };
    selector.show();
    // isVisibleTo asks whether the group would be seen if the selector were, so the answer does
    // not depend on the window itself being on the screen.
    EXPECT_FALSE(selector.drives_group()->isVisibleTo(&selector));
    EXPECT_FALSE(selector.folders_group()->isVisibleTo(&selector));

    // Starting from "entire", the six steps pass through each change from one scope to another
    // once, so a group left open by any of them is noticed.
    for (const Step& step : {Step{"drives", true, false}, Step{"folders", false, true}, Step{"entire", false, false},
                             Step{"folders", false, true}, Step{"drives", true, false}, Step{"entire", false, false}}) {
        SCOPED_TRACE(step.scope);
        choose_scope(step.scope);
        EXPECT_EQ(selector.drives_group()->isVisibleTo(&selector), step.drives_shown);
        EXPECT_EQ(selector.folders_group()->isVisibleTo(&selector), step.folders_shown);
    }
}

TEST_F(ScanSourceSelectorTest, DrivesScopeReturnsOnlyTheTickedDrives)
{
    const QStringList roots = get_available_drives();
    // Expects a system with the single root "/". It is an ASSERT because front() below needs at
    // least one box.
    ASSERT_EQ(roots, QStringList{QStringLiteral("/")});
    const QList<QCheckBox*> boxes = drive_boxes();
    ASSERT_EQ(boxes.size(), roots.size());
    EXPECT_EQ(boxes.front()->text(), roots.front());
    EXPECT_FALSE(boxes.front()->isChecked());

    choose_scope("drives");
    // Nothing ticked means nothing to scan; it does not fall back to the whole computer.
    EXPECT_EQ(selector.get_sources(), QStringList());

    boxes.front()->click();
    EXPECT_EQ(selector.get_sources(), roots);
}

TEST_F(ScanSourceSelectorTest, FoldersScopeReturnsTheListInOrder)
{
    // The second /z is refused, and the rest keep the order in which they were picked: /z, /a, /m,
    // not sorted.
    chooser.answers =
        QStringList{QStringLiteral("/z"), QStringLiteral("/a"), QStringLiteral("/z"), QStringLiteral("/m")};
    selector.set_folder_chooser(chooser.chooser());
    choose_scope("folders");
    for (int i = 0; i < 4; ++i)
        click(selector.folders_group(), QStringLiteral("Add Folder"));

    const QStringList expected{QStringLiteral("/z"), QStringLiteral("/a"), QStringLiteral("/m")};
    EXPECT_EQ(selector.folders(), expected);
    EXPECT_EQ(selector.get_sources(), expected);
    EXPECT_EQ(chooser.titles, repeated(4, QStringLiteral("Select Folder")));

    // The folders group's list behaves like the stand-alone one: Remove takes the selection.
    auto* list = selector.folders_group()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // Rows 0 and 2 hold /z and /m, so only /a is left after Remove.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    click(selector.folders_group(), QStringLiteral("Remove"));
    EXPECT_EQ(selector.get_sources(), QStringList{QStringLiteral("/a")});
}

TEST_F(ScanSourceSelectorTest, EntireScopeTakesEveryDriveWhateverElseIsPicked)
{
    // No drive ticked and a folder listed: the other scopes would answer differently.
    chooser.answers = QStringList{QStringLiteral("/only/this")};
    selector.set_folder_chooser(chooser.chooser());
    // The scope is still the entire computer, so this group is hidden. The click reaches its
    // button all the same.
    click(selector.folders_group(), QStringLiteral("Add Folder"));
    choose_scope("drives");
    // Shows that the listed folder does not leak into the drives scope, where no box is ticked.
    ASSERT_EQ(selector.get_sources(), QStringList());

    choose_scope("entire");
    const QStringList entire = selector.get_sources();
    EXPECT_EQ(entire, get_whole_computer_roots());
    // An empty list would pass the loop below without proving anything.
    EXPECT_FALSE(entire.isEmpty());
    // This machine's own pseudo file systems and system folders stay out of the scan.
    for (const char* left_out : {"/", "/proc", "/sys", "/dev", "/usr", "/etc", "/var", "/run"})
        EXPECT_FALSE(entire.contains(QLatin1String(left_out))) << left_out;
    // Changing the scope hides the folder list but does not clear it.
    EXPECT_EQ(selector.folders(), QStringList{QStringLiteral("/only/this")});
}

} // namespace
} // namespace korvane
