#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString clean_usage();
QString clean_help();

// korvane-cli clean (--list | --preview | --yes) [--target KEY]...; returns the exit status.
int run_clean(const QStringList& arguments);

} // namespace korvane::cli
