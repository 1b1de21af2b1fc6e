/*
 * Forwards settings calls to one repository and excluded-folder calls to another, holding
 * references only, so both repositories must outlive the service. Folder paths are handed on as
 * given, without normalising or a check for duplicates at this level.
 */
#include "application/services/settings_service.h"

#include "domain/ports/i_excluded_folders_repository.h"
#include "domain/ports/i_settings_repository.h"

namespace korvane {

SettingsService::SettingsService(ISettingsRepository& settings_repo, IExcludedFoldersRepository& excluded_repo)
    : _settings_repo(settings_repo), _excluded_repo(excluded_repo)
{
}

AppSettings SettingsService::get() const { return _settings_repo.get(); }

void SettingsService::save(const AppSettings& settings) { _settings_repo.save(settings); }

QStringList SettingsService::excluded_folders() const { return _excluded_repo.list_all(); }

void SettingsService::add_excluded_folder(const QString& folder_path) { _excluded_repo.add(folder_path); }

void SettingsService::remove_excluded_folder(const QString& folder_path) { _excluded_repo.remove(folder_path); }

} // namespace korvane
