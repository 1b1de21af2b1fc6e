#pragma once

#include <QString>
#include <QStringList>

namespace korvane::cli {

QString organize_images_usage();
QString organize_images_help();

// korvane-cli organize-images [options] --destination DIR SOURCE...; returns the exit status.
int run_organize_images(const QStringList& arguments);

} // namespace korvane::cli
