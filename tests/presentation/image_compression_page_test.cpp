/*
 * Drives the image compression page through its controls and checks what comes out: message boxes,
 * files in the output folder and the stored settings. The fixture prepares a temporary source
 * folder, an output path and a page before a test starts; the test then writes pictures, picks
 * folders, sets controls and presses a button. Runs go on in a worker, so a test either clicks and
 * gets back the box that ends the run, or arms the answer to the next box first and then waits for
 * it. Stored settings have to be saved before the page is made, which is why some tests call
 * make_page() again.
 */
#include "app/container.h"
#include "application/services/settings_service.h"
#include "domain/byte_size.h"
#include "fixtures/event_loop.h"
#include "fixtures/file_contents.h"
#include "fixtures/image_samples.h"
#include "fixtures/modal_answer.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"
#include "infrastructure/database/repositories/settings_repository.h"
#include "presentation/components/destination_selector.h"
#include "presentation/components/folder_selector.h"
#include "presentation/organizer_page_test_support.h"
#include "presentation/page_test_fixture.h"
#include "presentation/pages/image_compression_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <memory>
#include <vector>

namespace korvane {
namespace {

// Expected sizes are formatted at run time, because the byte counts of the generated pictures are
// not fixed in the tests.
QString size_text(std::int64_t bytes) { return format_byte_size(static_cast<double>(bytes), ByteSizeTopUnit::TB); }

class ImageCompressionPageTest : public test::PageTestFixture<ImageCompressionPage> {
protected:
    void SetUp() override
    {
        PageTestFixture::SetUp();
        sources = test::make_temp_dir(QStringLiteral("photos"));
        // The last path part is not created here, so a test can tell from the folder's existence
        // whether a run wrote anything.
        output = test::make_temp_dir(QStringLiteral("out")) + QStringLiteral("/compressed");
        make_page();
    }

    // Writes the picture into the source folder and returns its full path; tests that need just
    // the file drop the result. Different seeds are passed where a test makes several pictures.
    QString picture(const QString& name, int width, int height, int seed = 1) const
    {
        const QString path = sources + QLatin1Char('/') + name;
        test::make_picture(path, width, height, seed);
        return path;
    }

    // An empty output path leaves the output selector untouched, so the page has nothing but its
    // stored default to go by.
    void choose(const QString& source, const QString& out)
    {
        test::add_folder(page->source_selector(), source);
        if (!out.isEmpty())
            test::browse_to(page->output_selector(), out);
    }

    QString sources;
    QString output;
};

TEST_F(ImageCompressionPageTest, ControlsStartFromTheStoredSettings)
{
    // The two passes store opposite values, so a control stuck at a fixed default fails one of
    // them. For example, quality is 85 with resizing off in the first pass, then 42 with resizing
    // on.
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        AppSettings settings = container->settings();
        settings.image_quality = flip ? 42 : 85;
        settings.image_resize_enabled = flip;
        settings.image_convert_png_to_jpg = flip;
        settings.image_convert_heic = !flip;
        settings.image_keep_metadata = !flip;
        container->settings_service().save(settings);
        // The page from SetUp() was built before this save, so a new one is needed to see the
        // stored values.
        make_page();
        EXPECT_EQ(page->quality_box()->value(), flip ? 42 : 85);
        EXPECT_EQ(page->quality_box()->minimum(), 1);
        EXPECT_EQ(page->quality_box()->maximum(), 100);
        EXPECT_EQ(page->resize_box()->isChecked(), flip);
        EXPECT_EQ(page->convert_png_box()->isChecked(), flip);
        EXPECT_EQ(page->convert_heic_box()->isChecked(), !flip);
        EXPECT_EQ(page->keep_exif_box()->isChecked(), !flip);
    }
    EXPECT_EQ(page->resize_box()->text(), QStringLiteral("Resize large images"));
    EXPECT_EQ(page->convert_png_box()->text(), QStringLiteral("Convert PNG to JPG"));
    EXPECT_EQ(page->convert_heic_box()->text(), QStringLiteral("Convert HEIC to JPG"));
    EXPECT_EQ(page->keep_exif_box()->text(), QStringLiteral("Keep EXIF metadata"));
    EXPECT_EQ(page->preview_button()->text(), QStringLiteral("Preview Savings"));
    EXPECT_EQ(page->compress_button()->objectName(), QStringLiteral("primaryButton"));
    EXPECT_EQ(page->cancel_button()->text(), QStringLiteral("Cancel"));
}

TEST_F(ImageCompressionPageTest, StartsNeedSourcesAndAnOutputFolder)
{
    picture(QStringLiteral("a.jpg"), 64, 48);
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview);
        // A new page for each pass; otherwise the source folder added in the first pass would
        // still be chosen in the second, and the check without sources would mean nothing.
        make_page();
        const auto button = [&] { return preview ? page->preview_button() : page->compress_button(); };
        const test::ModalSeen none = test::click_for_box(button());
        EXPECT_EQ(none.title, QStringLiteral("Validation"));
        EXPECT_EQ(none.text, QStringLiteral("Select sources and output folder."));

        test::add_folder(page->source_selector(), sources);
        // Sources alone are not enough. No default output folder is saved in this test, so the
        // page has no folder to fall back on.
        const test::ModalSeen no_output = test::click_for_box(button());
        EXPECT_EQ(no_output.title, QStringLiteral("Validation"));
        EXPECT_EQ(no_output.text, QStringLiteral("Select sources and output folder."));
        EXPECT_FALSE(page->is_running());
    }
    // Four refused starts, two for each button, have not created the output folder.
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(ImageCompressionPageTest, PreviewShowsTheEstimateAndWritesNothing)
{
    picture(QStringLiteral("a.jpg"), 300, 200, 1);
    picture(QStringLiteral("b.png"), 200, 100, 2);
    const std::int64_t total =
        QFileInfo(sources + QStringLiteral("/a.jpg")).size() + QFileInfo(sources + QStringLiteral("/b.png")).size();
    // The stored default output folder serves when none is chosen.
    AppSettings settings = container->settings();
    settings.default_output_folder = output;
    container->settings_service().save(settings);
    // Made after the save, so that the page works with the new default folder.
    make_page();
    choose(sources, QString());
    page->quality_box()->setValue(60);

    const test::ModalSeen box = test::click_for_box(page->preview_button());
    // The estimate takes the quality as a percentage of each file's size and rounds down file by
    // file before adding. Two files of 101 bytes at 60 give 60 + 60 = 120, while rounding their
    // sum once would give 202 * 60 / 100 = 121. Keep the division per file, or the expected text
    // can be off by a byte.
    const std::int64_t estimated = QFileInfo(sources + QStringLiteral("/a.jpg")).size() * 60 / 100
                                   + QFileInfo(sources + QStringLiteral("/b.png")).size() * 60 / 100;
    EXPECT_EQ(box.title, QStringLiteral("Preview"));
    // The saved figure is what disappears, the total less the estimate, not the estimated size
    // itself.
    EXPECT_EQ(box.text, QStringLiteral("Files: 2\nOriginal: %1\nEstimated saved: %2")
                            .arg(size_text(total), size_text(total - estimated)));
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(ImageCompressionPageTest, CompressUsesTheControlsAndLeavesTheStoredSettings)
{
    picture(QStringLiteral("big.jpg"), 2400, 1800, 1);
    picture(QStringLiteral("shot.png"), 300, 200, 2);
    // Taken before the controls are touched, to show at the end that a run uses their values
    // without saving them.
    const AppSettings before = container->settings();
    choose(sources, output);
    page->quality_box()->setValue(70);
    page->resize_box()->setChecked(true);
    page->convert_png_box()->setChecked(true);
    page->keep_exif_box()->setChecked(false);

    const test::ModalSeen box = test::click_for_box(page->compress_button());
    EXPECT_EQ(box.title, QStringLiteral("Complete"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Compressed 2 images. Saved "))) << box.text.toStdString();
    // The PNG has to come out under a .jpg name and with no .png beside it. Hidden files are
    // listed too, so a leftover working file would also break the match.
    EXPECT_EQ(test::sorted_names_in(output, QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("big.jpg"), QStringLiteral("shot.jpg")}));
    const test::ImageFacts big = test::read_image_facts(output + QStringLiteral("/big.jpg"));
    // Both sides shrink by the same factor: 2400 * 0.6 = 1440 and 1800 * 0.6 = 1080, which keeps
    // the 4:3 shape.
    EXPECT_EQ(std::make_pair(big.width, big.height), std::make_pair(1440, 1080));
    // Looks at the content, since a renamed PNG would pass the check on names alone.
    EXPECT_EQ(test::read_image_facts(output + QStringLiteral("/shot.jpg")).format, QStringLiteral("jpeg"));
    // back() on an empty container is undefined, so the test stops here if no progress arrived.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().at("status").get<std::string>(), "Compressing");

    const AppSettings after = container->settings();
    EXPECT_EQ(after.image_quality, before.image_quality);
    EXPECT_EQ(after.image_resize_enabled, before.image_resize_enabled);
    EXPECT_EQ(after.image_convert_png_to_jpg, before.image_convert_png_to_jpg);
    EXPECT_EQ(after.image_keep_metadata, before.image_keep_metadata);
}

TEST_F(ImageCompressionPageTest, AFailedRunShowsTheError)
{
    picture(QStringLiteral("a.jpg"), 64, 48);
    // A regular file takes the place of the output's parent folder. No folder can be created
    // beneath a file, so the run fails as a whole.
    const QString blocker = test::write_file(test::make_temp_dir(QStringLiteral("x")) + QStringLiteral("/file"), "x");
    choose(sources, blocker + QStringLiteral("/out"));
    const test::ModalSeen box = test::click_for_box(page->compress_button());
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_TRUE(box.text.contains(blocker)) << box.text.toStdString();
}

TEST_F(ImageCompressionPageTest, ASecondStartIsRefusedAndTheRunGoesOn)
{
    for (int i = 0; i < 6; ++i)
        picture(QStringLiteral("p%1.jpg").arg(i), 800, 600, i);
    choose(sources, output);

    // A plain click returns as soon as the page has handled it, which leaves the run going for the
    // second start below.
    page->compress_button()->click();
    ASSERT_TRUE(page->is_running());
    // No event has been handled since the first click, so its worker is still running.
    auto busy = test::answer_next_modal(test::press(QStringLiteral("OK")));
    // The answer is armed before this click because the Busy box opens and closes within it; the
    // checks straight after rely on that.
    page->preview_button()->click();
    EXPECT_TRUE(busy->shown);
    EXPECT_EQ(busy->title, QStringLiteral("Busy"));
    EXPECT_EQ(busy->text, QStringLiteral("An operation is already running."));

    // Armed only once the Busy box has used up the first answer, so this one meets the box that
    // ends the run.
    auto complete = test::answer_next_modal(test::press(QStringLiteral("OK")));
    ASSERT_TRUE(test::wait_until([&] { return complete->shown; }, 60000));
    EXPECT_EQ(complete->title, QStringLiteral("Complete"));
    EXPECT_TRUE(complete->text.startsWith(QStringLiteral("Compressed 6 images."))) << complete->text.toStdString();
    // All six outputs are there, so the refused start neither stopped the first run nor cut it
    // short.
    EXPECT_EQ(test::sorted_names_in(output, QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(ImageCompressionPageTest, CompleteBoxNamesTheFilesThatFailed)
{
    picture(QStringLiteral("good.jpg"), 300, 200, 1);
    // The name says JPEG but the content cannot be decoded, so the file is taken into the run and
    // fails there.
    const QString broken = test::write_file(sources + QStringLiteral("/broken.jpg"), "not a picture");
    choose(sources, output);

    const test::ModalSeen box = test::click_for_box(page->compress_button());
    // One bad file does not turn the run into an error: the box is still Complete, its count
    // covers the successes alone, and the failed path follows on the next line.
    EXPECT_EQ(box.title, QStringLiteral("Complete"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Compressed 1 images. Saved "))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("1 files could not be compressed:\n") + broken))
        << box.text.toStdString();
}

TEST_F(ImageCompressionPageTest, CancelEndsTheRunWithTheCountsSoFar)
{
    // The number is padded to two digits, giving p00.png to p11.png.
    for (int i = 0; i < 12; ++i)
        picture(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), 600, 400, i);
    choose(sources, output);
    auto complete = test::answer_next_modal(test::press(QStringLiteral("OK")));
    page->compress_button()->click();
    // No events are handled between the two clicks, so the cancel comes while the run has barely
    // begun.
    page->cancel_button()->click();
    ASSERT_TRUE(test::wait_until([&] { return complete->shown; }, 60000));
    EXPECT_EQ(complete->title, QStringLiteral("Complete"));
    // The pattern is anchored at both ends and its dot does not match a line break, so a list of
    // failed files after the first line would not match. Pictures left undone by a cancel must not
    // be reported as failures.
    const QRegularExpression pattern(QStringLiteral("^Compressed (\\d+) images\\. Saved .+\\.$"));
    const QRegularExpressionMatch match = pattern.match(complete->text);
    ASSERT_TRUE(match.hasMatch()) << complete->text.toStdString();
    // How far the run gets depends on timing. Any count from 0 to 11 will do, as long as the
    // output folder holds exactly that many files.
    EXPECT_LT(match.captured(1).toInt(), 12);
    EXPECT_EQ(test::sorted_names_in(output, QDir::Files | QDir::Hidden).size(), match.captured(1).toInt());
}

} // namespace
} // namespace korvane
