/*
 * Runs an organizer's move and prints its outcome, and holds the JSON helpers that the organizer
 * commands also use for their previews. The caller passes the move as a callback, which receives a
 * progress function and a cancel check from here. Both printing functions add the interrupted flag
 * last, so a reader can tell a partial result from a complete one.
 */
#include "cli/organize_output.h"

#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"

#include <QElapsedTimer>

#include <cstdio>

namespace korvane::cli {

int run_and_print(const OrganizeRun& run)
{
    install_interrupt_handler();
    CliProgress progress;
    QElapsedTimer timer;
    timer.start();
    OrganizeRunResult result =
        run([&progress](int current, int total, const QString& name) { progress.update(current, total, name); },
            [] { return interrupted(); });
    // Replaces whatever duration the run reported with the time measured here, in seconds:
    // 1,500,000,000 ns becomes 1.5.
    result.duration = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // The progress line is closed before the JSON is printed, so the two do not mix on a terminal.
    progress.finish();

    JsonMap output = JsonMap::object();
    output["processed"] = result.processed;
    output["in_place"] = result.in_place;
    output["bytes_moved"] = result.bytes_moved;
    output["errors"] = texts_json(result.errors);
    output["skipped"] = texts_json(result.skipped);
    output["duration"] = result.duration;
    output["interrupted"] = interrupted();
    std::printf("%s\n", output.dump(2).c_str());
    // Only errors make the run fail; skipped files do not. An interruption shows in the flag, and
    // main adjusts the status for it.
    return result.errors.isEmpty() ? EXIT_OK : EXIT_FAILED;
}

// Takes the map by value to add the flag to it. The status is success even for a plan cut short,
// since main looks at the interruption afterwards.
int print_preview(JsonMap preview)
{
    preview["interrupted"] = interrupted();
    std::printf("%s\n", preview.dump(2).c_str());
    return EXIT_OK;
}

JsonMap texts_json(const QStringList& texts)
{
    // Starting from an explicit array makes an empty list print as an array too.
    JsonMap list = JsonMap::array();
    for (const QString& text : texts)
        list.push_back(json_text(text));
    return list;
}

JsonMap moves_json(const QVector<OrganizeMove>& moves, bool with_category)
{
    JsonMap list = JsonMap::array();
    for (const OrganizeMove& move : moves) {
        JsonMap json = JsonMap::object();
        json["source"] = json_text(move.source);
        json["destination"] = json_text(move.destination);
        if (with_category)
            json["category"] = move.category.toStdString();
        list.push_back(json);
    }
    return list;
}

} // namespace korvane::cli
