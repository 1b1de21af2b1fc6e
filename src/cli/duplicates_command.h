#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString duplicates_usage();
QString duplicates_help();

// korvane-cli duplicates [options] ROOT...; returns the exit status.
int run_duplicates(const QStringList& arguments);

} // namespace korvane::cli
