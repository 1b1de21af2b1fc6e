#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// How every command reads its own words after the command name.
namespace korvane::cli {

// Parses `arguments` of the command `name` with the options already added; -name is read
// as --name, as users of the long options type it. A bad line throws UsageError.
void parse_arguments(QCommandLineParser& parser, const QString& name, const QStringList& arguments);

// The number `text` names, from `low` to `high`; anything else throws UsageError naming
// the option `what`.
int whole_number(const QString& text, const char* what, int low, int high);

// The SOURCE folders of a tool command: the positional arguments, at least one.
QStringList source_folders(const QCommandLineParser& parser);

} // namespace korvane::cli
