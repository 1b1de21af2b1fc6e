#include "infrastructure/platform/platform.h"

#include <QFileInfo>

namespace korvane::platform {

QString executable_file_name(const QString& stem) { return stem; }

QString executable_dir() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

} // namespace korvane::platform
