/*
 * Declares the usage line, help and runner of check-update.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString check_update_usage();
QString check_update_help();
int run_check_update(const QStringList& arguments);

} // namespace korvane::cli
