#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// The lines a "Complete" box adds when some files failed: "{n} files could not be {verb}:"
// and the first few errors, after a blank line. Empty when nothing failed, so the box
// reads as before.
QString failure_summary(const QStringList& errors, const QString& verb = QStringLiteral("moved"));

} // namespace korvane
