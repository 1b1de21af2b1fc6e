#pragma once

#include <QStringList>

class QWidget;

namespace korvane {

// Before a tool page starts a run: every chosen source must still be a folder (it may have
// been removed or unmounted since it was picked). Shows one warning naming each that is
// not and returns false; true when all are usable.
bool confirm_source_folders(QWidget* parent, const QStringList& sources);

} // namespace korvane
