/*
 * Runs one update check from the command line and waits for its outcome. UpdateService reports
 * through signals, so a local event loop runs until either the finished or the failed handler
 * stores its value and quits the loop. What was stored then decides between JSON on standard
 * output and a message on standard error.
 */
#include "cli/check_update_command.h"

#include "app/container.h"
#include "application/services/update_service.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "domain/json_map.h"
#include "infrastructure/updates/update_url_rules.h"

#include <QCommandLineParser>
#include <QEventLoop>

#include <cstdio>
#include <optional>

namespace korvane::cli {

QString check_update_usage() { return QStringLiteral("usage: korvane-cli check-update"); }

QString check_update_help()
{
    return check_update_usage() + QStringLiteral(R"(

Asks the update server whether a newer release exists, as the program does at start-up,
and prints {"current", "latest", "has_update", "update_file"} as JSON. The server is the
build's endpoint unless KORVANE_UPDATE_URL names another. Exit status 0 when the check
succeeded, 1 when it failed (no answer, an error status or an answer that cannot be used).)");
}

int run_check_update(const QStringList& arguments)
{
    QCommandLineParser parser;
    parse_arguments(parser, QStringLiteral("check-update"), arguments);
    if (!parser.positionalArguments().isEmpty())
        throw UsageError{QStringLiteral("check-update takes no arguments")};

    // The same service and worker as the window's check, so this command shows what the
    // program would see.
    UpdateService updates(AppContainer::update_check_worker_factory(update_url_rules::endpoint_url()));
    // Declared after the service and before the loop: at return the loop goes first, which cuts
    // both connections while the variables their handlers write to still exist.
    std::optional<UpdateCheckResult> result;
    QString failure;
    QEventLoop loop;
    // Both outcomes are connected before the check starts, so neither can be missed. Each must
    // quit the loop, or the command would wait for ever.
    QObject::connect(&updates, &UpdateService::check_finished, &loop, [&](const UpdateCheckResult& value) {
        result = value;
        loop.quit();
    });
    QObject::connect(&updates, &UpdateService::check_failed, &loop, [&](const QString& reason) {
        failure = reason;
        loop.quit();
    });
    updates.check_for_updates();
    loop.exec();
    // The missing result marks the failure, not the text, so a failure with an empty reason still
    // returns EXIT_FAILED.
    if (!result) {
        std::fprintf(stderr, "korvane-cli check-update: the update check failed: %s\n", qUtf8Printable(failure));
        return EXIT_FAILED;
    }
    JsonMap output = JsonMap::object();
    output["current"] = result->current_version.toStdString();
    output["latest"] = result->latest_version.toStdString();
    output["has_update"] = result->has_update();
    output["update_file"] = result->update_file.toStdString();
    std::printf("%s\n", output.dump(2).c_str());
    return EXIT_OK;
}

} // namespace korvane::cli
