#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString download_usage();
QString download_help();

// korvane-cli download [--quality LABEL] [--audio] [--out DIR] URL...; returns the exit
// status.
int run_download(const QStringList& arguments);

} // namespace korvane::cli
