#include "infrastructure/platform/platform.h"

#include <QFileInfo>

namespace korvane::platform {

QString executable_file_name(const QString& stem) { return stem; }

QString executable_dir() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

// One tree holds every mounted file system here, so its root covers them all.
QStringList drive_roots() { return {QStringLiteral("/")}; }

} // namespace korvane::platform
