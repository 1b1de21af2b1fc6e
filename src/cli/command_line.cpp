/*
 * Turns a command's words into checked values, so that the commands share one set of rules and
 * messages. Wrong wording ends in UsageError, while a source folder that fails its check ends in
 * std::runtime_error.
 */
#include "cli/command_line.h"

#include "cli/command.h"
#include "domain/readable_text.h"
#include "infrastructure/filesystem/file_checks.h"

#include <QCommandLineParser>

#include <stdexcept>

namespace korvane::cli {

void parse_arguments(QCommandLineParser& parser, const QString& name, const QStringList& arguments)
{
    // Must be set before parsing, whatever the options are.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The parser takes the first word as the program's name and skips it, so the command name is
    // put in front. parse() reports a bad line; process() would end the program itself.
    if (!parser.parse(QStringList{name} + arguments))
        throw UsageError{parser.errorText()};
}

std::string json_text(const QString& text) { return readable_text(text).toStdString(); }

int whole_number(const QString& text, const char* what, int low, int high)
{
    bool ok = false;
    // Empty text, trailing letters and numbers too large for an int all clear `ok`.
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) {
        throw UsageError{QStringLiteral("%1 must be a whole number from %2 to %3: %4")
                             .arg(QString::fromLatin1(what))
                             .arg(low)
                             .arg(high)
                             .arg(text)};
    }
    return value;
}

QStringList source_folders(const QCommandLineParser& parser, const char* name)
{
    QStringList sources = parser.positionalArguments();
    if (sources.isEmpty())
        throw UsageError{QStringLiteral("give at least one %1 folder").arg(QLatin1String(name))};
    // Stops at the first folder that fails, so one message names one folder.
    for (const QString& source : sources) {
        const file_checks::CheckResult check = file_checks::check_source_folder(source);
        if (!check.ok)
            throw std::runtime_error(check.message.toStdString());
    }
    return sources;
}

} // namespace korvane::cli
