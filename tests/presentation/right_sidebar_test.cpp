/*
 * Feeds JSON progress records to a RightSidebar and checks the text of its rows, the values of its
 * two bars and which rows are on show. Each entry of the case table builds a fresh panel, applies
 * its records in order and reads one row. The bar and visibility tests keep one panel through
 * several steps, so what they expect depends on the records before, and a reset brings the panel
 * back to its empty state. The last test calls time_text directly, without a panel.
 */
#include "presentation/components/right_sidebar.h"
#include "presentation/components/time_text.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include <algorithm>
#include <string>
#include <vector>

namespace korvane {
namespace {

ProgressRecord record(const char* json) { return ProgressRecord::parse(json); }

// The label also becomes the test's name through test::case_name, and GoogleTest needs those names
// to be distinct within the suite.
struct RowCase {
    const char* label;
    std::vector<const char*> records; // applied in order to a fresh panel
    // The panel's name for the row, which can differ from the JSON key: elapsed_seconds fills
    // "elapsed" and files_found fills "index".
    const char* row;
    const char* expected;
};

// GoogleTest finds this through the namespace of RowCase, so it has to stay beside the type.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const RowCase& c, std::ostream* out) { *out << c.label; }

class ProgressPanelRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(ProgressPanelRows, ShowsTheLatestValueOfEachRow)
{
    const RowCase& c = GetParam();
    RightSidebar panel;
    // The order counts: files_found after 3 / 10 replaces the pair, while current_index without
    // total_files leaves it standing.
    for (const char* json : c.records)
        panel.update_progress(record(json));
    EXPECT_EQ(panel.value(QLatin1String(c.row)), QString::fromUtf8(c.expected)) << c.label;
}

// Sizes step by 1024 and keep one decimal: 1536 / 1024 gives 1.5 KB, and 2251799813685248 is 2048
// times 1024^4, so it reads 2048.0 TB. Times are split into parts: 3725 = 3600 + 2 * 60 + 5 gives
// 1h 2m 5s. The fps value is rounded, 29.97 to 30.0, but elapsed seconds are cut, 59.9 to 59s.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProgressPanelRows,
    ::testing::Values(
        RowCase{"starts empty", {}, "message", "-"},
        RowCase{"current/total pair", {R"({"current": 3, "total": 10})"}, "index", "3 / 10"},
        RowCase{"found-only record replaces the pair",
                {R"({"current": 3, "total": 10})", R"({"files_found": 5})"},
                "index",
                "Found: 5 | Moved: 0"},
        RowCase{"found and moved", {R"({"files_found": 5, "files_moved": 2})"}, "index", "Found: 5 | Moved: 2"},
        RowCase{"index pair wins over current pair",
                {R"({"current": 1, "total": 2, "current_index": 7, "total_files": 9})"},
                "index",
                "7 / 9"},
        RowCase{"half a pair changes nothing",
                {R"({"current": 3, "total": 10})", R"({"current_index": 4})"},
                "index",
                "3 / 10"},
        RowCase{"freed wins over saved_size", {R"({"saved_size": 1024, "freed": 2048})"}, "saved_size", "2.0 KB"},
        RowCase{"sizes stop at terabytes", {R"({"total_saved": 2251799813685248})"}, "total_saved", "2048.0 TB"},
        RowCase{"original size", {R"({"original_size": 1536})"}, "original_size", "1.5 KB"},
        RowCase{"zero eta shows a dash", {R"({"eta_seconds": 90})", R"({"eta_seconds": 0})"}, "eta", "-"},
        RowCase{"empty eta shows a dash", {R"({"eta_seconds": ""})"}, "eta", "-"},
        RowCase{"eta time text", {R"({"eta_seconds": 3725})"}, "eta", "1h 2m 5s"},
        RowCase{"eta text as it stands", {R"({"eta_seconds": "00:42"})"}, "eta", "00:42"},
        RowCase{"elapsed fraction truncated", {R"({"elapsed_seconds": 59.9})"}, "elapsed", "59s"},
        RowCase{"elapsed minutes", {R"({"elapsed_seconds": 125})"}, "elapsed", "2m 5s"},
        RowCase{"elapsed not a number", {R"({"elapsed_seconds": [1]})"}, "elapsed", "-"},
        RowCase{"fps one decimal", {R"({"fps": 29.97})"}, "fps", "30.0"},
        RowCase{"speed text", {R"({"speed": "2.5MiB/s"})"}, "speed", "2.5MiB/s"},
        RowCase{"task falls back to label", {R"({"label": "Scanning"})"}, "current_task", "Scanning"},
        RowCase{"task wins over label", {R"({"current_task": "Copying", "label": "x"})"}, "current_task", "Copying"},
        RowCase{"file falls back to name", {R"({"name": "a.jpg"})"}, "file_name", "a.jpg"},
        RowCase{"downloaded of a known total",
                {R"({"downloaded_bytes": 1536, "total_bytes": 3072})"},
                "downloaded",
                "1.5 KB of 3.0 KB"},
        RowCase{"downloaded of an unknown total",
                {R"({"downloaded_bytes": 1024, "total_bytes": 0})"},
                "downloaded",
                "1.0 KB"},
        RowCase{"deleted files", {R"({"deleted_files": 12})"}, "deleted_files", "12"},
        RowCase{"folder", {R"({"current_folder": "/photos/2024"})"}, "current_folder", "/photos/2024"},
        RowCase{"status wins over message", {R"({"status": "Done", "message": "m"})"}, "message", "Done"},
        RowCase{"values persist across records", {R"({"message": "first"})", R"({"fps": 1})"}, "message", "first"},
        RowCase{"unicode text", {R"({"current_file_name": "fotoğraf 📷.jpg"})"}, "file_name", "fotoğraf 📷.jpg"}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return test::case_name(info.param.label); });

TEST(ProgressPanelBars, OverallAndFileBarsFollowTheirKeys)
{
    RightSidebar panel;
    panel.update_progress(record(R"({"percent": 42.9})"));
    // The fraction is cut, not rounded: 42.9 gives 42.
    EXPECT_EQ(panel.overall_bar()->value(), 42);
    EXPECT_EQ(panel.file_bar()->value(), 0); // percent alone does not move the file bar

    // With both keys present overall_percent wins, so the overall bar goes to 60 and not to 10.
    panel.update_progress(record(R"({"overall_percent": 60, "percent": 10})"));
    EXPECT_EQ(panel.overall_bar()->value(), 60);
    EXPECT_EQ(panel.file_bar()->value(), 60); // no file percent: follows the overall one

    panel.update_progress(record(R"({"overall_percent": 70, "current_file_percent": 15.5})"));
    EXPECT_EQ(panel.file_bar()->value(), 15);

    // An empty text counts as no file percent: the file bar leaves 15 and follows the overall 80.
    panel.update_progress(record(R"({"overall_percent": 80, "current_file_percent": ""})"));
    EXPECT_EQ(panel.file_bar()->value(), 80);

    panel.reset();
    EXPECT_EQ(panel.overall_bar()->value(), 0);
    EXPECT_EQ(panel.file_bar()->value(), 0);
}

TEST(ProgressPanelBars, ResetClearsEveryRow)
{
    RightSidebar panel;
    // Fills all fifteen rows checked below. A row left out here would still show its first dash
    // and prove nothing about reset.
    panel.update_progress(record(R"({"current_task": "t", "name": "n", "current": 1, "total": 2, "deleted_files": 3,
        "original_size": 1, "new_size": 1, "saved_size": 1, "total_saved": 1, "downloaded_bytes": 1, "eta_seconds": 5,
        "elapsed_seconds": 5, "fps": 1, "speed": "s", "current_folder": "f", "message": "m"})"));
    panel.reset();
    for (const char* row :
         {"current_task", "file_name", "current_folder", "index", "deleted_files", "saved_size", "original_size",
          "new_size", "total_saved", "downloaded", "eta", "elapsed", "fps", "speed", "message"})
        EXPECT_EQ(panel.value(QLatin1String(row)), QStringLiteral("-")) << row;
}

// Only the rows an operation reports are on show: a download's record does not bring up
// the disk tools' rows, and reset hides them all again for the next operation.
TEST(ProgressPanelBars, ShowsOnlyTheRowsTheOperationReports)
{
    const std::vector<const char*> all_rows{
        "current_task",  "file_name", "current_folder", "index",      "deleted_files", "saved_size",
        "original_size", "new_size",  "total_saved",    "downloaded", "eta",           "elapsed",
        "fps",           "speed",     "message"};
    RightSidebar panel;
    for (const char* row : all_rows)
        EXPECT_FALSE(panel.shows_row(QLatin1String(row))) << "before any record: " << row;

    // Five keys bring up four rows: name fills file_name, status fills message, and percent moves
    // a bar without having a row.
    panel.update_progress(record(R"({"percent": 40, "name": "clip.mp4", "speed": "1MiB/s", "eta_seconds": 9,
        "status": "downloading"})"));
    const std::vector<const char*> download_rows{"file_name", "speed", "eta", "message"};
    for (const char* row : all_rows) {
        // Compared as std::string because == on two const char pointers compares addresses, and
        // equal literals need not share one.
        const bool reported = std::find_if(download_rows.begin(), download_rows.end(),
                                           [row](const char* r) { return std::string(r) == row; })
                              != download_rows.end();
        EXPECT_EQ(panel.shows_row(QLatin1String(row)), reported) << row;
    }

    panel.reset();
    for (const char* row : all_rows)
        EXPECT_FALSE(panel.shows_row(QLatin1String(row))) << "after reset: " << row;
}

TEST(TimeText, NumbersTextsAndEmptyValues)
{
    EXPECT_EQ(time_text(JsonMap()), QStringLiteral("-"));
    EXPECT_EQ(time_text(JsonMap("")), QStringLiteral("-"));
    // Zero is a real time here, whereas the panel's eta row shows a dash for it.
    EXPECT_EQ(time_text(JsonMap(0)), QStringLiteral("0s"));
    // Once there are hours, the zero minutes and seconds are still written out.
    EXPECT_EQ(time_text(JsonMap(3600)), QStringLiteral("1h 0m 0s"));
    // A boolean is not taken for the number 1, which would read "1s".
    EXPECT_EQ(time_text(JsonMap(true)), QStringLiteral("-"));
}

} // namespace
} // namespace korvane
