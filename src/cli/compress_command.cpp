/*
 * Turns a command line into image settings, runs ImageCompressionService on the source folders and
 * prints the outcome as JSON. Everything the user typed is checked before the service is built, so
 * a bad line ends the command with no image touched. From there a preview returns estimates only,
 * while a real run reports progress on standard error and collects its errors. Both poll the same
 * interrupt flag.
 */
#include "cli/compress_command.h"

#include "application/services/image_compression_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "domain/json_map.h"

#include <QCommandLineParser>
#include <QElapsedTimer>

#include <cstdio>

namespace korvane::cli {
namespace {

// A switch given as --name or --no-name; the default when neither is given.
bool parse_switch(const QCommandLineParser& parser, const QCommandLineOption& on, const QCommandLineOption& off,
                  bool fallback)
{
    // Giving both is an error rather than "the last one wins". The names are stored without
    // dashes, so the message adds them: "--resize and --no-resize exclude each other".
    if (parser.isSet(on) && parser.isSet(off)) {
        throw UsageError{
            QStringLiteral("--%1 and --%2 exclude each other").arg(on.names().constFirst(), off.names().constFirst())};
    }
    if (parser.isSet(on))
        return true;
    if (parser.isSet(off))
        return false;
    // Reached when neither form was given, so each caller states its own default.
    return fallback;
}

} // namespace

QString compress_usage()
{
    return QStringLiteral("usage: korvane-cli compress [--preview] [--quality N] [--resize|--no-resize] "
                          "[--max-width N] [--max-height N] [--png-to-jpg|--no-png-to-jpg] "
                          "[--heic-to-jpg|--no-heic-to-jpg] [--keep-exif|--no-keep-exif] [--png-level N] "
                          "[--exclude DIR]... --out DIR SOURCE...");
}

QString compress_help()
{
    return compress_usage() + QStringLiteral(R"(

Re-encodes the JPEG, PNG, WebP, BMP, GIF, TIFF and HEIC images under the sources into one
output folder (flat, no sub-folders), and prints what was done as JSON on standard output.
Sources are only read. Two sources with one name get photo.jpg, photo_1.jpg ...; an output
left by an earlier run is replaced.

  --preview          print the estimated saving (quality share of the sizes) and write
                     nothing
  --quality N        JPEG and WebP quality, 1 to 100 (default 85)
  --resize           scale down images larger than the limits (off by default)
  --no-resize        keep every image's size
  --max-width N      resize limit in pixels (default 1920)
  --max-height N     resize limit in pixels (default 1080)
  --png-to-jpg       write every image as JPEG, transparency turned white (off by default)
  --no-png-to-jpg    keep PNG, WebP, GIF, BMP and TIFF in their own format
  --heic-to-jpg      accepted for the page's switch; HEIC is always written as JPEG
  --no-heic-to-jpg   the same
  --keep-exif        pass the EXIF block on to JPEG outputs (the default)
  --no-keep-exif     drop it; the picture is turned as its EXIF said first
  --png-level N      zlib level of PNG outputs, 0 to 9 (default 6)
  --exclude DIR      leave out everything under DIR (a plain, case-insensitive prefix)
  --out DIR          the output folder; made when missing

Progress goes to standard error when it is a terminal. Ctrl-C stops after the files under
way and still prints the counts. Exit status: 0 done, 1 some files failed (listed as
"path: reason" in "errors"), 2 bad command line.)");
}

int run_compress(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption preview_option(QStringLiteral("preview"));
    // The defaults are texts because they take the same path as typed values: whole_number()
    // parses and checks them too. A default outside the range given below would make every run
    // without the option fail.
    const QCommandLineOption quality_option(QStringLiteral("quality"), QString(), QStringLiteral("N"),
                                            QStringLiteral("85"));
    const QCommandLineOption resize_option(QStringLiteral("resize"));
    const QCommandLineOption no_resize_option(QStringLiteral("no-resize"));
    const QCommandLineOption width_option(QStringLiteral("max-width"), QString(), QStringLiteral("N"),
                                          QStringLiteral("1920"));
    const QCommandLineOption height_option(QStringLiteral("max-height"), QString(), QStringLiteral("N"),
                                           QStringLiteral("1080"));
    const QCommandLineOption png_option(QStringLiteral("png-to-jpg"));
    const QCommandLineOption no_png_option(QStringLiteral("no-png-to-jpg"));
    const QCommandLineOption heic_option(QStringLiteral("heic-to-jpg"));
    const QCommandLineOption no_heic_option(QStringLiteral("no-heic-to-jpg"));
    const QCommandLineOption exif_option(QStringLiteral("keep-exif"));
    const QCommandLineOption no_exif_option(QStringLiteral("no-keep-exif"));
    const QCommandLineOption level_option(QStringLiteral("png-level"), QString(), QStringLiteral("N"),
                                          QStringLiteral("6"));
    // May be repeated; values() below returns all the folders given, and an empty list when there
    // are none.
    const QCommandLineOption exclude_option(QStringLiteral("exclude"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption out_option(QStringLiteral("out"), QString(), QStringLiteral("DIR"));
    // An option must be in this list to be recognised. One that is declared above but left out
    // here would be refused as unknown when typed.
    parser.addOptions({preview_option, quality_option, resize_option, no_resize_option, width_option, height_option,
                       png_option, no_png_option, heic_option, no_heic_option, exif_option, no_exif_option,
                       level_option, exclude_option, out_option});
    parse_arguments(parser, QStringLiteral("compress"), arguments);
    // Comes before the --out check, so a line with a bad source and no --out reports the source.
    const QStringList sources = source_folders(parser);
    const QString output = parser.value(out_option);
    // A missing --out and an empty value both read as empty text, and both are refused here.
    if (output.isEmpty())
        throw UsageError{QStringLiteral("give the output folder with --out DIR")};

    // Starts from the default settings of the type and replaces the image fields below. These come
    // from the command line alone; no saved settings are loaded here.
    AppSettings settings;
    // The limits are inclusive: 1 and 100 pass, 0 and 101 throw UsageError.
    settings.image_quality = whole_number(parser.value(quality_option), "--quality", 1, 100);
    settings.image_resize_enabled = parse_switch(parser, resize_option, no_resize_option, false);
    // The limits are checked even when resizing is off, so --max-width 0 is an error with or
    // without --resize.
    settings.image_resize_max_width = whole_number(parser.value(width_option), "--max-width", 1, 1000000);
    settings.image_resize_max_height = whole_number(parser.value(height_option), "--max-height", 1, 1000000);
    settings.image_convert_png_to_jpg = parse_switch(parser, png_option, no_png_option, false);
    // This switch and the one for EXIF default to on, unlike the resize and PNG switches.
    settings.image_convert_heic = parse_switch(parser, heic_option, no_heic_option, true);
    settings.image_keep_metadata = parse_switch(parser, exif_option, no_exif_option, true);
    settings.image_png_compression = whole_number(parser.value(level_option), "--png-level", 0, 9);

    // Placed after all checks, so a signal during parsing still ends the process in the usual way,
    // and before the service, so both the preview and the real run can be stopped.
    install_interrupt_handler();
    const ImageCompressionService service(parser.values(exclude_option), settings);
    JsonMap result = JsonMap::object();
    // The preview returns from this block, so the batch call below is never reached with
    // --preview.
    if (parser.isSet(preview_option)) {
        const ImageCompressPreview preview = service.preview(sources, output, [] { return interrupted(); });
        result["total_files"] = preview.total_files;
        result["original_size"] = preview.original_size;
        result["estimated_size"] = preview.estimated_size;
        result["estimated_saved"] = preview.estimated_saved;
        // When true, the figures above come from a preview that was asked to stop and may not
        // cover every source.
        result["interrupted"] = interrupted();
        std::printf("%s\n", result.dump(2).c_str());
        return EXIT_OK;
    }

    // Started right before the batch, so the duration leaves out parsing and the checks of the
    // folders.
    QElapsedTimer clock;
    clock.start();
    CliProgress progress;
    // The callbacks refer to `progress` and to the process-wide flag. `progress` outlives the
    // call, which returns the finished outcome, so the reference held by the first callback stays
    // valid while the batch runs.
    const ImageCompressBatchResult outcome = service.compress_batch(
        sources, output, 0, [&progress](const ProgressRecord& record) { progress.update(record); },
        [] { return interrupted(); });
    // Takes the bar off the terminal before the JSON is written.
    progress.finish();
    result["processed"] = outcome.processed;
    result["bytes_saved"] = outcome.bytes_saved;
    // Created even when nothing failed, so the key is there as [] and a reader need not test for
    // it.
    result["errors"] = JsonMap::array();
    // Error texts hold paths, and a file name may have bytes that are not UTF-8. json_text() makes
    // them printable, since the JSON writer accepts only valid UTF-8.
    for (const QString& error : outcome.errors)
        result["errors"].push_back(json_text(error));
    // Nanoseconds to seconds as a fraction: 2500000000 becomes 2.5.
    result["duration"] = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    result["interrupted"] = interrupted();
    std::printf("%s\n", result.dump(2).c_str());
    // One failed file is enough for EXIT_FAILED, even though the others were written; "processed"
    // and "errors" tell how far the run got. A stop by signal is told by "interrupted", not by
    // this status.
    return outcome.errors.isEmpty() ? EXIT_OK : EXIT_FAILED;
}

} // namespace korvane::cli
