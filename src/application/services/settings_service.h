#pragma once

#include "domain/entities/app_settings.h"

#include <QStringList>

namespace korvane {

class IExcludedFoldersRepository;
class ISettingsRepository;

// The user's settings and the folders every scanning tool leaves out, read afresh on each
// call so that a change saved anywhere is seen everywhere. GUI thread only.
class SettingsService final {
public:
    SettingsService(ISettingsRepository& settings_repo, IExcludedFoldersRepository& excluded_repo);

    AppSettings get() const;
    void save(const AppSettings& settings);

    QStringList excluded_folders() const;
    void add_excluded_folder(const QString& folder_path);
    void remove_excluded_folder(const QString& folder_path);

private:
    ISettingsRepository& _settings_repo;
    IExcludedFoldersRepository& _excluded_repo;
};

} // namespace korvane
