/*
 * Compresses small generated pictures from one temporary folder into another and checks the files
 * written, their names and sizes, and the totals and progress records. The fixture makes both
 * folders afresh; a test fills sources, adjusts AppSettings and hands them to a service built on
 * the spot. Output names are planned for the batch as a whole, which is why several tests provoke
 * name clashes. Files may be encoded side by side, so the tests lean on the order of the reports
 * and not on which file is finished first. The closing tests run the same batch through the
 * worker, with pause, resume and cancel.
 */
#include "application/services/image_compression_service.h"

#include "domain/user_error.h"
#include "fixtures/event_loop.h"
#include "fixtures/file_contents.h"
#include "fixtures/image_samples.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"
#include "infrastructure/filesystem/file_scanner.h"
#include "infrastructure/platform/working_file.h"
#include "workers/image_compression_worker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <atomic>
#include <map>
#include <utility>

namespace korvane {
namespace {

using test::make_temp_dir;
using test::write_file;

// Returns width and height as one pair, so that a size can be compared in one step and kept in a
// set.
std::pair<int, int> frame_of(const QString& path)
{
    const test::ImageFacts facts = test::read_image_facts(path);
    return {facts.width, facts.height};
}

// Gives a test its two folders and short helpers for filling the one and compressing into the
// other.
class ImageCompressionTest : public ::testing::Test {
protected:
    // Runs before each test, so no output or leftover of one test can be seen by the next.
    void SetUp() override
    {
        sources = make_temp_dir(QStringLiteral("photos"));
        output = make_temp_dir(QStringLiteral("out"));
    }

    // Creates missing parent folders first, so a nested name like deep/er/shot.webp works, and
    // returns the full path for use in later checks.
    QString picture(const QString& relative, int width, int height, int seed = 1) const
    {
        const QString path = sources + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        test::make_picture(path, width, height, seed);
        return path;
    }

    // Builds a new service per call, so a test can change its settings in a loop and have the
    // change take effect. Paths in excluded are left out of the walk.
    ImageCompressionService service(const AppSettings& settings, const QStringList& excluded = {}) const
    {
        return ImageCompressionService(excluded, settings);
    }

    QString sources;
    QString output;
};

// The estimate is plain arithmetic on file sizes. The files hold no image data at all, which shows
// that the preview does not need to decode them.
TEST_F(ImageCompressionTest, EstimateIsTheQualityShareOfTheSupportedFiles)
{
    write_file(sources + QStringLiteral("/a.jpg"), QByteArray(1000, 'a'));
    write_file(sources + QStringLiteral("/sub/b.PNG"), QByteArray(333, 'b'));
    write_file(sources + QStringLiteral("/c.heif"), QByteArray(5000, 'c')); // not compressed
    write_file(sources + QStringLiteral("/notes.txt"), QByteArray(700, 'd'));
    write_file(sources + QStringLiteral("/skip/d.webp"), QByteArray(900, 'e'));

    struct Case {
        int quality;
        std::int64_t estimated;
    };
    // 1000 * q / 100 + 333 * q / 100, each cut to whole bytes.
    for (const Case& c : {Case{85, 850 + 283}, Case{100, 1333}, Case{1, 10 + 3}}) {
        SCOPED_TRACE(c.quality);
        AppSettings settings;
        settings.image_quality = c.quality;
        // The folder on disk is called skip, while the exclusion says SKIP: excluded paths match
        // without regard to case, so d.webp is not counted.
        const ImageCompressPreview preview =
            service(settings, {sources + QStringLiteral("/SKIP")}).preview({sources}, output);
        EXPECT_EQ(preview.total_files, 2);
        EXPECT_EQ(preview.original_size, 1333);
        EXPECT_EQ(preview.estimated_size, c.estimated);
        // At quality 85 the estimate is 1133 bytes, since 333 * 85 / 100 is cut from 283.05 to
        // 283, and the saving is the remaining 200.
        EXPECT_EQ(preview.estimated_saved, 1333 - c.estimated);
    }
    EXPECT_TRUE(test::sorted_names_in(output, QDir::Files | QDir::Hidden).isEmpty()) << "the estimate writes nothing";
}

// Covers the file kinds in one run: names and formats of the output, the size limit, transparency
// and the content of the progress records.
TEST_F(ImageCompressionTest, BatchWritesEveryKindFlatIntoTheOutputFolder)
{
    picture(QStringLiteral("big.jpg"), 4000, 3000, 1);
    picture(QStringLiteral("small.jpeg"), 1000, 800, 2);
    picture(QStringLiteral("deep/er/shot.webp"), 2000, 1000, 3);
    const QString clear = sources + QStringLiteral("/clear.png");
    ASSERT_TRUE(test::write_image(test::half_transparent(300, 200), clear));
    picture(QStringLiteral("anim.gif"), 64, 64, 4);
    write_file(sources + QStringLiteral("/left.heif"), "never opened: .heif is not compressed");
    // Writing HEIC depends on what the installed image library can encode. Where it fails, the
    // expectations below drop that one file instead of failing the test.
    const bool heic = test::write_image(test::half_transparent(80, 60), sources + QStringLiteral("/phone.heic"));

    AppSettings settings;
    settings.image_resize_enabled = true;
    settings.image_convert_heic = false; // HEIC becomes JPEG all the same
    std::vector<ProgressRecord> records;
    const ImageCompressBatchResult result = service(settings).compress_batch(
        {sources}, output, 0, [&](const ProgressRecord& record) { records.push_back(record); });

    const int expected_files = heic ? 6 : 5;
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.processed, expected_files);
    // Folders are flattened, so deep/er/shot.webp lands directly in the output, and small.jpeg
    // comes out with the extension .jpg.
    QStringList expected{QStringLiteral("anim.gif"), QStringLiteral("big.jpg"), QStringLiteral("clear.png"),
                         QStringLiteral("shot.webp"), QStringLiteral("small.jpg")};
    if (heic)
        expected.append(QStringLiteral("phone.jpg"));
    expected.sort();
    EXPECT_EQ(test::sorted_names_in(output, QDir::Files | QDir::Hidden), expected);
    // The picture is fitted into 1920 by 1080 with its proportions kept. For 4000 x 3000 the
    // height decides: 1080 / 3000 is 0.36, which gives 1440 x 1080.
    EXPECT_EQ(frame_of(output + QStringLiteral("/big.jpg")), std::make_pair(1440, 1080));
    // Already within the limit, so it keeps its size; resizing never enlarges this picture.
    EXPECT_EQ(frame_of(output + QStringLiteral("/small.jpg")), std::make_pair(1000, 800));
    // Here the width decides: 1920 / 2000 is 0.96, which gives 1920 x 960.
    EXPECT_EQ(frame_of(output + QStringLiteral("/shot.webp")), std::make_pair(1920, 960));
    EXPECT_EQ(test::read_image_facts(output + QStringLiteral("/clear.png")).bands, 4) << "PNG keeps its alpha";
    if (heic) {
        EXPECT_EQ(test::read_image_facts(output + QStringLiteral("/phone.jpg")).format, QStringLiteral("jpeg"));
    }

    // One record per file, in order, each with every key.
    ASSERT_EQ(static_cast<int>(records.size()), expected_files);
    // Adds up the savings seen so far, to check the running total in each record and the total of
    // the batch at the end.
    std::int64_t running = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ProgressRecord& record = records[i];
        EXPECT_EQ(record.at("current_index").get<int>(), static_cast<int>(i) + 1);
        EXPECT_EQ(record.at("total_files").get<int>(), expected_files);
        // The share counts finished files, not bytes: with five files the first record says 20
        // percent and the last 100.
        EXPECT_DOUBLE_EQ(record.at("overall_percent").get<double>(), (i + 1) * 100.0 / expected_files);
        EXPECT_EQ(record.at("current_file_percent").get<double>(), 100.0);
        EXPECT_EQ(record.at("status").get<std::string>(), "Compressing");
        const auto original = record.at("original_size").get<std::int64_t>();
        const auto written = record.at("new_size").get<std::int64_t>();
        EXPECT_EQ(record.at("saved_size").get<std::int64_t>(), original - written);
        running += record.at("saved_size").get<std::int64_t>();
        EXPECT_EQ(record.at("total_saved").get<std::int64_t>(), running);
        // These three are checked for presence only; the elapsed time, for one, differs from run
        // to run.
        for (const char* key : {"current_file_name", "current_folder", "elapsed_seconds"})
            EXPECT_TRUE(record.contains(key)) << key;
    }
    EXPECT_EQ(result.bytes_saved, running);
}

// The setting speaks of PNG, but WebP, BMP and GIF sources become JPEG under it as well.
TEST_F(ImageCompressionTest, ConversionTurnsEverySourceIntoJpeg)
{
    const QString clear = sources + QStringLiteral("/photo.png");
    ASSERT_TRUE(test::write_image(test::half_transparent(120, 80), clear));
    picture(QStringLiteral("a.webp"), 50, 40);
    picture(QStringLiteral("b.bmp"), 50, 40);
    picture(QStringLiteral("c.gif"), 50, 40);
    AppSettings settings;
    settings.image_convert_png_to_jpg = true;
    const ImageCompressBatchResult result = service(settings).compress_batch({sources}, output);
    EXPECT_EQ(result.processed, 4);
    EXPECT_EQ(test::sorted_names_in(output, QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                           QStringLiteral("photo.jpg")}));
    // Reads the format from the file itself, since a .jpg name alone would not show that the
    // content was converted.
    for (const QString& name : test::sorted_names_in(output, QDir::Files | QDir::Hidden))
        EXPECT_EQ(test::read_image_facts(output + QLatin1Char('/') + name).format, QStringLiteral("jpeg"))
            << name.toStdString();
    // JPEG has no alpha channel, so transparent parts have to be laid on a background. The limit
    // of 245 instead of 255 leaves room for the loss of the encoding.
    EXPECT_GT(test::mean_colour(output + QStringLiteral("/photo.jpg"), 70, 10, 40, 60)[1], 245.0)
        << "the transparent half is white";
}

// The output folder is the source folder here, so a planned output name can be the name of a photo
// that has not been read yet.
TEST_F(ImageCompressionTest, SameFolderConversionNeverReplacesAPhotoStillToBeRead)
{
    // photo.png would become photo.jpg: the real photo.jpg beside it must survive, and
    // both pictures must come out, whichever the walk meets first.
    picture(QStringLiteral("photo.png"), 300, 100, 1);
    // The two pictures differ in size, so the frames checked below tell which source ended up
    // under which name.
    picture(QStringLiteral("photo.jpg"), 200, 200, 2);
    AppSettings settings;
    settings.image_convert_png_to_jpg = true;
    const ImageCompressBatchResult result = service(settings).compress_batch({sources}, sources);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.processed, 2);
    // The PNG stays as it was, photo.jpg is compressed in place, and the converted PNG goes to the
    // next free name.
    EXPECT_EQ(test::sorted_names_in(sources, QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo.png"), QStringLiteral("photo_1.jpg")}));
    EXPECT_EQ(frame_of(sources + QStringLiteral("/photo.jpg")), std::make_pair(200, 200));
    EXPECT_EQ(frame_of(sources + QStringLiteral("/photo_1.jpg")), std::make_pair(300, 100));
}

// A name is taken when this batch uses it, not merely because a file of that name exists.
// Otherwise repeated runs would pile up numbered copies.
TEST_F(ImageCompressionTest, ABatchKeepsEachOfItsOutputsButReplacesAnEarlierRunsOutput)
{
    picture(QStringLiteral("one/photo.jpg"), 100, 50, 1);
    picture(QStringLiteral("two/photo.jpg"), 60, 60, 2);
    picture(QStringLiteral("three/photo.jpeg"), 40, 80, 3);
    // Not a picture, so it could not pass for an output. Had it been kept, the three results would
    // have needed a fourth name.
    write_file(output + QStringLiteral("/photo.jpg"), "left by an earlier run");
    const ImageCompressBatchResult result = service(AppSettings()).compress_batch({sources}, output);
    EXPECT_EQ(result.processed, 3);
    EXPECT_EQ(test::sorted_names_in(output, QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo_1.jpg"), QStringLiteral("photo_2.jpg")}));
    // Which source gets which number depends on the walk, so the sizes are compared as a set. A
    // picture overwritten by another would be missing from it.
    std::multiset<std::pair<int, int>> frames;
    for (const QString& name : test::sorted_names_in(output, QDir::Files | QDir::Hidden))
        frames.insert(frame_of(output + QLatin1Char('/') + name));
    EXPECT_EQ(frames, (std::multiset<std::pair<int, int>>{{100, 50}, {60, 60}, {40, 80}}));
}

// Calls the planning step on its own, with paths that were never created, so the answer rests on
// the list of names and not on the disk.
TEST_F(ImageCompressionTest, PlanNumbersOnlyNamesTakenByTheBatch)
{
    const QString a = sources + QStringLiteral("/a");
    const QString b = sources + QStringLiteral("/b");
    struct Case {
        const char* name;
        // In the order of the batch; the planned paths come back in the same order, one per file.
        QStringList files;
        QString folder;
        bool convert;
        QStringList expected;
    };
    // A source in the output folder keeps its own name even if it comes later. In the second case
    // x.png would become x.jpg, but that is the source after it, so the PNG gets x_1.jpg. Names
    // that differ only in case count as the same, because some file systems would put them in one
    // file.
    for (const Case& c : {
             Case{"own name in place", {a + QStringLiteral("/x.jpg")}, a, false, {a + QStringLiteral("/x.jpg")}},
             Case{"png before the jpg it would hit",
                  {a + QStringLiteral("/x.png"), a + QStringLiteral("/x.jpg")},
                  a,
                  true,
                  {a + QStringLiteral("/x_1.jpg"), a + QStringLiteral("/x.jpg")}},
             Case{"jpg before the png",
                  {a + QStringLiteral("/x.jpg"), a + QStringLiteral("/x.png")},
                  a,
                  true,
                  {a + QStringLiteral("/x.jpg"), a + QStringLiteral("/x_1.jpg")}},
             Case{"a name that differs in case only",
                  {a + QStringLiteral("/X.JPG"), b + QStringLiteral("/x.jpg")},
                  output,
                  false,
                  {output + QStringLiteral("/X.JPG"), output + QStringLiteral("/x_1.jpg")}},
             Case{"a source elsewhere is not hit",
                  {b + QStringLiteral("/x.png")},
                  a,
                  true,
                  {a + QStringLiteral("/x.jpg")}},
         }) {
        SCOPED_TRACE(c.name);
        QStringList planned = ImageCompressionService::plan_output_paths(c.files, c.folder, c.convert);
        // Brings the paths to forward slashes, as in the expected lists, so the comparison holds
        // on platforms with other separators.
        for (QString& path : planned)
            path = QDir::fromNativeSeparators(path);
        EXPECT_EQ(planned, c.expected);
    }
}

// One source cannot be read and one output cannot be written. Both must end up in the errors while
// the files around them are still done.
TEST_F(ImageCompressionTest, FailuresAreCollectedAndTheBatchGoesOn)
{
    picture(QStringLiteral("a_good.jpg"), 80, 60, 1);
    // Has a picture's extension but no picture data, so it passes the walk and fails when it is
    // opened.
    const QString damaged = write_file(sources + QStringLiteral("/b_damaged.jpg"), QByteArray(2048, '\x5a'));
    const QString blocked = picture(QStringLiteral("c_blocked.png"), 80, 60, 2);
    // A folder stands where the output of c_blocked.png has to go.
    ASSERT_TRUE(QDir().mkpath(output + QStringLiteral("/c_blocked.png/inside")));
    picture(QStringLiteral("d_good.webp"), 80, 60, 3);

    const ImageCompressBatchResult result = service(AppSettings()).compress_batch({sources}, output);
    EXPECT_EQ(result.processed, 2);
    ASSERT_EQ(result.errors.size(), 2) << result.errors.join(QLatin1Char('\n')).toStdString();
    // Searched as one text, so that the order of the two errors does not matter.
    const QString joined = result.errors.join(QLatin1Char('\n'));
    EXPECT_TRUE(joined.contains(damaged + QStringLiteral(": "))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(blocked + QStringLiteral(": "))) << joined.toStdString();
    EXPECT_EQ(test::sorted_names_in(output, QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a_good.jpg"), QStringLiteral("d_good.webp")}));
    EXPECT_TRUE(QFileInfo(output + QStringLiteral("/c_blocked.png/inside")).isDir()) << "the folder is left alone";
    // The two pictures and the blocking folder. Counting folders and hidden entries too brings
    // anything left over from the failed files to light.
    EXPECT_EQ(QDir(output).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3)
        << "no backup or working file is left behind";
}

// The list of files is made before the work starts, so a file can be gone by the time it is
// reached. That costs one error and not the batch.
TEST_F(ImageCompressionTest, AFileThatVanishesBeforeItsTurnIsOneFailure)
{
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files.append(picture(QStringLiteral("p%1.png").arg(i), 40, 30, i));
    // Uses the scanner with the supported extensions to learn which file comes last, instead of
    // assuming an order of names.
    const QStringList walked = FileScanner({}, ImageCompressionService::supported_extensions()).collect({sources});
    const QString last = walked.last();
    // Asked before each file starts: by the second ask at most two files are under way,
    // so the last one is still to come.
    std::atomic<int> asks{0};
    const ImageCompressBatchResult result = service(AppSettings()).compress_batch({sources}, output, 0, {}, {}, [&] {
        // The counter is raised and compared in one atomic step, so the file is removed exactly
        // once, even if the question comes from more than one thread.
        if (++asks == 2)
            QFile::remove(last);
        // Lets the batch carry on; the callback serves only as a hook between files.
        return false;
    });
    EXPECT_EQ(result.processed, 7);
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.first().startsWith(last + QStringLiteral(": "))) << result.errors.first().toStdString();
}

// A folder without pictures gives zero counts, no errors and not a single progress record.
TEST_F(ImageCompressionTest, NothingToCompressIsAnEmptyRun)
{
    write_file(sources + QStringLiteral("/notes.txt"), "no pictures here");
    std::vector<ProgressRecord> records;
    const ImageCompressBatchResult result =
        service(AppSettings()).compress_batch({sources}, output, 0, [&](const ProgressRecord& record) {
            records.push_back(record);
        });
    EXPECT_EQ(result.processed, 0);
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(QFileInfo(output).isDir());
}

// Covers the two treatments of a result that is larger than its source, and checks that the
// reported sum matches the bytes on disk.
TEST_F(ImageCompressionTest, TheSavingIsWhatTheOutputFolderReallyGained)
{
    // A tiny, coarse picture grows when re-encoded at quality 100: in its own format it is
    // written as its own bytes and saves nothing; converted to JPEG the larger file is
    // kept as asked, and the total counts what it costs.
    const QString drawn = make_temp_dir(QStringLiteral("drawn")) + QStringLiteral("/tiny.png");
    // Drawn in a folder outside sources, so that the template does not become part of the batch.
    test::make_picture(drawn, 96, 96, 7);
    const vips::VImage pixels = vips::VImage::new_from_file(QFile::encodeName(drawn).constData());
    const QString coarse = sources + QStringLiteral("/a_tiny.jpg");
    // The suffix is a save option of libvips and sets the JPEG quality to 5, which makes a very
    // small file that can only grow at quality 100.
    ASSERT_TRUE(test::write_image(pixels, coarse + QStringLiteral("[Q=5]")));
    const QString flat = sources + QStringLiteral("/b_flat.png");
    // Adding a number to a libvips image changes its pixel type, so it is cast back to 8 bits. An
    // even area packs into a tiny PNG, smaller than the JPEG made from it.
    ASSERT_TRUE(test::write_image((vips::VImage::black(200, 100) + 90).cast(VIPS_FORMAT_UCHAR), flat));
    AppSettings settings;
    settings.image_quality = 100;
    settings.image_convert_png_to_jpg = true;
    std::vector<ProgressRecord> records;
    const ImageCompressBatchResult result = service(settings).compress_batch(
        {sources}, output, 0, [&](const ProgressRecord& record) { records.push_back(record); });
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(result.processed, 2);
    // Looked up by name, so the test does not depend on which of the two was reported first.
    std::map<std::string, ProgressRecord> by_name;
    for (const ProgressRecord& record : records)
        by_name[record.at("current_file_name").get<std::string>()] = record;
    const ProgressRecord& kept = by_name.at("a_tiny.jpg");
    const ProgressRecord& grown = by_name.at("b_flat.png");

    const auto bytes = [](const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    // Compared byte for byte: the encoder's larger result was thrown away in favour of the source.
    EXPECT_EQ(bytes(output + QStringLiteral("/a_tiny.jpg")), bytes(coarse));
    EXPECT_EQ(kept.at("new_size").get<std::int64_t>(), kept.at("original_size").get<std::int64_t>());
    EXPECT_EQ(kept.at("saved_size").get<std::int64_t>(), 0);

    const std::int64_t converted = QFileInfo(output + QStringLiteral("/b_flat.jpg")).size();
    ASSERT_GT(converted, QFileInfo(flat).size()) << "the conversion must grow to show anything";
    EXPECT_EQ(grown.at("new_size").get<std::int64_t>(), converted);
    // Negative here, because the JPEG is larger than the PNG. The loss is reported as it is and
    // not cut to zero.
    EXPECT_EQ(grown.at("saved_size").get<std::int64_t>(), QFileInfo(flat).size() - converted);

    std::int64_t output_bytes = 0;
    for (const QString& name : test::sorted_names_in(output, QDir::Files | QDir::Hidden))
        output_bytes += QFileInfo(output + QLatin1Char('/') + name).size();
    // Source bytes minus output bytes, so the growth of b_flat is taken off the total and a_tiny
    // adds nothing.
    EXPECT_EQ(result.bytes_saved, QFileInfo(coarse).size() + QFileInfo(flat).size() - output_bytes);
}

// Without this rule a second run would compress its own earlier output again and add it to the
// folder as a further copy.
TEST_F(ImageCompressionTest, AnOutputFolderInsideASourceIsNotWalked)
{
    picture(QStringLiteral("good.jpg"), 120, 90, 1);
    picture(QStringLiteral("outdoor/walk.jpg"), 120, 90, 2); // shares the start of the name only
    // The path of outdoor begins with this one, so comparing the start of the text without regard
    // to folder borders would wrongly leave out walk.jpg.
    const QString inside = sources + QStringLiteral("/out");
    picture(QStringLiteral("out/good.jpg"), 120, 90, 3); // left by an earlier run

    // Preview and batch have to agree on which files belong to the run, so both are held to the
    // same count of two.
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "batch");
        if (preview) {
            EXPECT_EQ(service(AppSettings()).preview({sources}, inside).total_files, 2);
            continue;
        }
        const ImageCompressBatchResult result = service(AppSettings()).compress_batch({sources}, inside);
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(result.processed, 2);
        // out/good.jpg was not walked, so it is simply an older output: the new good.jpg replaces
        // it and no good_1.jpg appears.
        EXPECT_EQ(test::sorted_names_in(inside, QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("good.jpg"), QStringLiteral("walk.jpg")}));
    }
    // Given as a root of its own, the output folder is the same-folder case and is walked.
    EXPECT_EQ(service(AppSettings()).preview({inside}, inside).total_files, 2);
}

// The batch clears abandoned working files from its output folder before it is done, but it has to
// tell them from files in use and from files that are not its own.
TEST_F(ImageCompressionTest, WorkingFilesOfKilledRunsAreClearedButALiveRunsStay)
{
    picture(QStringLiteral("a.jpg"), 80, 60, 1);
    const QString stale = write_file(output + QStringLiteral("/.korvane_compress_0123456789ab.jpg"), "half written");
    const QString live = write_file(output + QStringLiteral("/.korvane_compress_abcdef012345.png"), "being written");
    // Shares the beginning of the name but not the rest of the pattern, so the prefix alone must
    // not be enough to delete a file.
    const QString lookalike = write_file(output + QStringLiteral("/.korvane_compress_notes.txt"), "a user's file");
    // Held until the end of the test. The claim is what sets this file apart from the stale one,
    // whose name has the same form.
    const platform::WorkingFileClaim claim(live); // another run, still writing
    ASSERT_TRUE(claim.held());

    const ImageCompressBatchResult result = service(AppSettings()).compress_batch({sources}, output);
    EXPECT_EQ(result.processed, 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(lookalike));
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/a.jpg")));
}

// Without an output folder no file could succeed, so this is thrown as one error instead of being
// collected once per picture.
TEST_F(ImageCompressionTest, AnOutputFolderThatCannotBeMadeEndsTheBatch)
{
    picture(QStringLiteral("a.jpg"), 40, 40);
    // A regular file stands where a parent folder is needed, so creating the subfolder fails
    // whatever the user's permissions are.
    const QString file = write_file(output + QStringLiteral("/a-file"), "x");
    EXPECT_THROW(service(AppSettings()).compress_batch({sources}, file + QStringLiteral("/sub")), UserError);
}

// Reports come in walk order even if files are encoded side by side, and this makes the number of
// reported files usable as a resume position.
TEST_F(ImageCompressionTest, CancelAndResumeFollowTheWalkOrder)
{
    for (int i = 0; i < 12; ++i)
        picture(QStringLiteral("p%1.png").arg(i), 160, 120, i);
    const ImageCompressionService compressor = service(AppSettings());

    // Cancelled after the second report: files already under way finish and are
    // reported in order; nothing after them starts, and encoding never runs more than
    // a few files ahead of what was reported.
    std::vector<int> indexes;
    // Atomic because the cancel question may be asked on another thread than the one that handles
    // the reports.
    std::atomic<bool> stop{false};
    const ImageCompressBatchResult cancelled = compressor.compress_batch(
        {sources}, output, 0,
        [&](const ProgressRecord& record) {
            indexes.push_back(record.at("current_index").get<int>());
            if (indexes.size() == 2)
                stop = true;
        },
        [&] { return stop.load(); });
    // A range, not an exact number: files that were under way when the stop came still finish, and
    // how many there are depends on timing.
    ASSERT_GE(indexes.size(), 2U);
    EXPECT_LT(indexes.size(), 12U);
    for (std::size_t i = 0; i < indexes.size(); ++i)
        EXPECT_EQ(indexes[i], static_cast<int>(i) + 1);
    // The count, the reports and the files on disk must agree, so that nothing is written without
    // being reported.
    EXPECT_EQ(cancelled.processed, static_cast<int>(indexes.size()));
    EXPECT_EQ(test::sorted_names_in(output, QDir::Files | QDir::Hidden).size(), indexes.size());

    // Resuming from position 9 does the last three only.
    const QString resumed_output = make_temp_dir(QStringLiteral("resumed"));
    indexes.clear();
    const ImageCompressBatchResult resumed =
        compressor.compress_batch({sources}, resumed_output, 9, [&](const ProgressRecord& record) {
            indexes.push_back(record.at("current_index").get<int>());
        });
    // The start position counts files to skip, while reports count from 1. Skipping nine of twelve
    // leaves 10, 11 and 12, numbered as in a full run.
    EXPECT_EQ(indexes, (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(resumed.processed, 3);
}

// Takes over the folders and helpers, and groups the tests that go through the worker under a name
// of their own.
class ImageCompressionWorkerTest : public ImageCompressionTest {};

// Runs the same three files as an estimate and as a batch, to check that the worker delivers the
// result type that fits its mode.
TEST_F(ImageCompressionWorkerTest, ResultRecordAndPreview)
{
    picture(QStringLiteral("a.jpg"), 400, 300, 1);
    picture(QStringLiteral("b.png"), 200, 100, 2);
    // The estimate counts this file because of its extension; the batch finds out that it is no
    // picture, hence 3 files there and 2 processed here.
    write_file(sources + QStringLiteral("/c.jpg"), "not a picture");

    AppSettings settings;
    settings.image_quality = 60;
    // The closing true asks for the estimate only. The second worker below leaves it out and does
    // the compression.
    auto* preview = new ImageCompressionWorker({sources}, output, settings, {}, 0, true);
    // The spy is set up before start, so a worker that finishes quickly cannot send its signal
    // unseen.
    QSignalSpy preview_done(preview, &BaseWorker::finished_ok);
    preview->start();
    ASSERT_TRUE(test::wait_until([&] { return preview_done.count() == 1; }));
    const auto estimate = preview_done.at(0).at(0).value<ImageCompressPreview>();
    EXPECT_EQ(estimate.total_files, 3);
    EXPECT_EQ(estimate.estimated_saved, estimate.original_size - estimate.estimated_size);
    // A received result does not yet mean that the worker has ended, so it is waited for before it
    // is deleted.
    preview->wait_for_end();
    delete preview;

    auto* worker = new ImageCompressionWorker({sources}, output, settings, {});
    QSignalSpy done(worker, &BaseWorker::finished_ok);
    QSignalSpy progress(worker, &BaseWorker::progress);
    worker->start();
    ASSERT_TRUE(test::wait_until([&] { return done.count() == 1; }));
    ASSERT_TRUE(done.at(0).at(0).canConvert<ImageCompressBatchResult>());
    const auto result = done.at(0).at(0).value<ImageCompressBatchResult>();
    EXPECT_EQ(result.processed, 2);
    ASSERT_EQ(result.errors.size(), 1);
    // An error reads as path, colon, reason. The part before the first separator is the path.
    EXPECT_EQ(result.errors.at(0).section(QStringLiteral(": "), 0, 0), sources + QStringLiteral("/c.jpg"));
    EXPECT_GT(result.duration, 0.0);
    EXPECT_GE(progress.count(), 1);
    worker->wait_for_end();
    delete worker;
}

// Pausing holds back new files without ending the run, and cancelling must also wake a worker that
// is waiting in a pause.
TEST_F(ImageCompressionWorkerTest, PauseStartsNoNewFileAndCancelWhilePausedEndsAtOnce)
{
    for (int i = 0; i < 4; ++i)
        picture(QStringLiteral("p%1.jpg").arg(i), 200, 150, i);

    auto* worker = new ImageCompressionWorker({sources}, output, AppSettings(), {});
    QSignalSpy done(worker, &BaseWorker::finished_ok);
    QSignalSpy progress(worker, &BaseWorker::progress);
    // Set before start, so that no file can slip through ahead of the pause.
    worker->pause();
    worker->start();
    // Paused from the start: nothing is encoded and nothing is reported while paused.
    EXPECT_FALSE(test::wait_until([&] { return progress.count() > 0 || done.count() > 0; }, 600));
    EXPECT_TRUE(test::sorted_names_in(output, QDir::Files | QDir::Hidden).isEmpty());
    worker->resume();
    ASSERT_TRUE(test::wait_until([&] { return done.count() == 1; }));
    // The pause cost no file: after resume the batch covers all four.
    EXPECT_EQ(done.at(0).at(0).value<ImageCompressBatchResult>().processed, 4);
    worker->wait_for_end();
    delete worker;

    // A fresh output folder, since the four files of the first run would hide anything written by
    // the second.
    const QString second = make_temp_dir(QStringLiteral("second"));
    worker = new ImageCompressionWorker({sources}, second, AppSettings(), {});
    // The first spy belongs to the worker just deleted, so the new one needs its own.
    QSignalSpy cancelled_done(worker, &BaseWorker::finished_ok);
    worker->pause();
    worker->start();
    // Gives the worker time to start and reach the pause, so that the cancel meets it while it is
    // waiting.
    QThread::msleep(200);
    worker->cancel();
    // The time limit is the point of this check: a worker that kept waiting for resume would let
    // it run out.
    ASSERT_TRUE(test::wait_until([&] { return cancelled_done.count() == 1; }, 2000));
    // A cancelled run ends through finished_ok with what was done so far, here nothing, and not
    // through an error.
    EXPECT_EQ(cancelled_done.at(0).at(0).value<ImageCompressBatchResult>().processed, 0);
    EXPECT_TRUE(test::sorted_names_in(second, QDir::Files | QDir::Hidden).isEmpty());
    worker->wait_for_end();
    delete worker;
}

} // namespace
} // namespace korvane
