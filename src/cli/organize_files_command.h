#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString organize_files_usage();
QString organize_files_help();

// korvane-cli organize-files [options] --destination DIR SOURCE...; returns the exit status.
int run_organize_files(const QStringList& arguments);

} // namespace korvane::cli
