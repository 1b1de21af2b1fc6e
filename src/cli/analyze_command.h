#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString analyze_usage();
QString analyze_help();

// korvane-cli analyze [--playlist] URL; returns the exit status.
int run_analyze(const QStringList& arguments);

} // namespace korvane::cli
