#pragma once

#include <QString>
#include <QStringList>

#include <string>

class QCommandLineParser;

// How every command reads its own words after the command name.
namespace korvane::cli {

// Parses `arguments` of the command `name` with the options already added; -name is read
// as --name, as users of the long options type it. A bad line throws UsageError.
void parse_arguments(QCommandLineParser& parser, const QString& name, const QStringList& arguments);

// A path or a message holding paths as JSON text: bytes of a file name that are not
// UTF-8 shown as U+FFFD.
std::string json_text(const QString& text);

// The number `text` names, from `low` to `high`; anything else throws UsageError naming
// the option `what`.
int whole_number(const QString& text, const char* what, int low, int high);

// The SOURCE (or ROOT, as `name` says) folders of a tool command: the positional
// arguments, at least one (else UsageError). One that does not exist or is not a folder
// throws std::runtime_error naming it, before the command has changed anything.
QStringList source_folders(const QCommandLineParser& parser, const char* name = "SOURCE");

} // namespace korvane::cli
