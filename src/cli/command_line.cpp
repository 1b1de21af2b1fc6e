#include "cli/command_line.h"

#include "cli/command.h"

#include <QCommandLineParser>

namespace korvane::cli {

void parse_arguments(QCommandLineParser& parser, const QString& name, const QStringList& arguments)
{
    // Must be set before parsing, whatever the options are.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(QStringList{name} + arguments))
        throw UsageError{parser.errorText()};
}

QStringList source_folders(const QCommandLineParser& parser)
{
    const QStringList sources = parser.positionalArguments();
    if (sources.isEmpty())
        throw UsageError{QStringLiteral("give at least one SOURCE folder")};
    return sources;
}

} // namespace korvane::cli
