#pragma once

#include "domain/version_rules.h"

#include <QMetaType>
#include <QString>

namespace korvane {

// What the update server names as the latest release.
struct LatestUpdateInfo {
    QString version;
    QString update_file;
};

// The outcome of one successful update check.
struct UpdateCheckResult {
    QString current_version;
    QString latest_version;
    QString update_file;

    bool has_update() const { return !latest_version.isEmpty() && is_newer_version(latest_version, current_version); }
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::UpdateCheckResult)
