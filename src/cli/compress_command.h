#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString compress_usage();
QString compress_help();

// korvane-cli compress [options] --out DIR SOURCE...; returns the exit status.
int run_compress(const QStringList& arguments);

} // namespace korvane::cli
