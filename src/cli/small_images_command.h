#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString small_images_usage();
QString small_images_help();

// korvane-cli small-images [options] ROOT...; returns the exit status.
int run_small_images(const QStringList& arguments);

} // namespace korvane::cli
