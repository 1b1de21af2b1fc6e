/*
 * Declares the usage text, help text and entry point of the tools command.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString tools_usage();
QString tools_help();
int run_tools(const QStringList& arguments);

} // namespace korvane::cli
