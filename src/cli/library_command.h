/*
 * Declares the entry points of the library command, which main.cpp puts in its command table: a
 * usage line, a full help text and the run that returns the exit status.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString library_usage();
QString library_help();
int run_library(const QStringList& arguments);

} // namespace korvane::cli
