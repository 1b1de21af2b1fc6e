/*
 * Builds the object graph over one database and makes the factories that create background
 * workers. The constructor goes from the data folder to the connection, then to the repositories
 * that share it, then to the services that are given references to those repositories and to one
 * another. Each object is therefore created after the ones passed to it, and that order has to
 * survive any change here. Worker factories and the discard function travel into the services as
 * callbacks, which run later, when a download or an update check needs them.
 */
#include "app/container.h"

#include "application/services/activity_log_service.h"
#include "application/services/download_queue_manager.h"
#include "application/services/download_requests.h"
#include "application/services/download_service.h"
#include "application/services/history_service.h"
#include "application/services/media_library_service.h"
#include "application/services/operation_manager.h"
#include "application/services/queue_service.h"
#include "application/services/settings_service.h"
#include "application/services/system_cleaner_service.h"
#include "application/services/unfinished_downloads.h"
#include "application/services/update_service.h"
#include "domain/app_version.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/repositories/download_history_repository.h"
#include "infrastructure/database/repositories/excluded_folders_repository.h"
#include "infrastructure/database/repositories/history_repository.h"
#include "infrastructure/database/repositories/log_repository.h"
#include "infrastructure/database/repositories/media_library_repository.h"
#include "infrastructure/database/repositories/operations_repository.h"
#include "infrastructure/database/repositories/settings_repository.h"
#include "infrastructure/database/repositories/task_progress_repository.h"
#include "infrastructure/database/repositories/task_repository.h"
#include "infrastructure/database/repositories/unfinished_downloads_repository.h"
#include "infrastructure/updates/update_url_rules.h"
#include "infrastructure/ytdlp/download_staging.h"
#include "workers/download_worker.h"
#include "workers/update_check_worker.h"

#include <QDir>

#include <stdexcept>

namespace korvane {
namespace {

// The download queue's tasks are its workers' partial keys (see download_worker_factory).
void discard_download_partial(const DownloadTask& task, const AppSettings& settings)
{
    // The id has to be the same key that download_worker_factory hands to the worker; with a
    // different one the discard would look for a partial file no attempt has written.
    download_staging::discard(settings, task.output_folder, task.id);
}

} // namespace

QString AppContainer::default_data_dir()
{
    // Only joins the path; the folder itself is made by the constructor.
    return QDir(QDir::homePath()).filePath(QStringLiteral(".korvane_media_manager"));
}

QString AppContainer::database_file_name() { return QStringLiteral("korvane_media_manager.db"); }

// The default replaces a missing value only: an empty string passed in is kept as it is. The
// folder is set before the body runs because database_path() reads it.
AppContainer::AppContainer(const std::optional<QString>& data_dir) : _data_dir(data_dir.value_or(default_data_dir()))
{
    // mkpath also succeeds when the folder already exists, so a start with existing data passes
    // here. It comes first because the database file is placed inside this folder.
    if (!QDir().mkpath(_data_dir))
        throw std::runtime_error("Cannot create the data folder " + QDir::toNativeSeparators(_data_dir).toStdString());
    // Each repository below gets this same shared pointer, so they all work on one connection, and
    // it lives until the last holder is gone.
    _db = std::make_shared<DatabaseConnection>(database_path());
    _settings_repo = std::make_unique<SettingsRepository>(_db);
    _task_repo = std::make_unique<TaskRepository>(_db);
    _history_repo = std::make_unique<HistoryRepository>(_db);
    _download_history_repo = std::make_unique<DownloadHistoryRepository>(_db);
    _excluded_repo = std::make_unique<ExcludedFoldersRepository>(_db);
    _log_repo = std::make_unique<LogRepository>(_db);
    _progress_repo = std::make_unique<TaskProgressRepository>(_db);
    _operations_repo = std::make_unique<OperationsRepository>(_db);
    // From here on pointers are dereferenced to pass references, so a service must come after
    // everything named in its arguments; an empty unique_ptr must not be dereferenced.
    _settings_service = std::make_unique<SettingsService>(*_settings_repo, *_excluded_repo);
    _activity_log = std::make_unique<ActivityLogService>(*_log_repo);
    _history_service = std::make_unique<HistoryService>(*_history_repo, *_download_history_repo);
    _queue_service = std::make_unique<QueueService>(*_task_repo, *_history_repo);
    _operation_manager =
        std::make_unique<OperationManager>(*_queue_service, *_progress_repo, *_operations_repo, *_log_repo);
    // The null parent leaves the unique_ptr as sole owner; a QObject parent would delete the
    // manager too. The manager's destructor may still read settings and call the discard function,
    // so the settings repository has to outlive it.
    _download_queue_manager =
        std::make_unique<DownloadQueueManager>(*_settings_repo, *_download_history_repo, *_log_repo,
                                               download_worker_factory(), nullptr, discard_download_partial);
    _media_library_repo = std::make_unique<MediaLibraryRepository>(_db);
    _media_library_service =
        std::make_unique<MediaLibraryService>(*_media_library_repo, *_settings_repo, *_download_queue_manager);
    _download_requests = std::make_unique<DownloadRequests>(*_download_queue_manager, *_media_library_service,
                                                            *_settings_service, *_activity_log);
    _unfinished_repo = std::make_unique<UnfinishedDownloadsRepository>(_db);
    _unfinished_downloads = std::make_unique<UnfinishedDownloads>(*_download_queue_manager, *_unfinished_repo);
    // The endpoint is fetched once, here, so every check made through this factory asks the same
    // address.
    _update_service = std::make_unique<UpdateService>(update_check_worker_factory(update_url_rules::endpoint_url()));
}

// Defaulted here and not in the header, where the member types are only declared: unique_ptr needs
// the complete type to delete its object.
AppContainer::~AppContainer() = default;

DownloadQueueManager::WorkerFactory AppContainer::download_worker_factory()
{
    // Captures nothing, so the factory does not depend on a container being alive. The parent
    // passed in is the queue manager, whose destructor finds its workers among its children to
    // cancel and await them.
    return [](const DownloadTask& task, const AppSettings& settings, QObject* parent) -> BaseWorker* {
        // Every attempt at a task continues the partial file of the one before.
        return new DownloadWorker(task.url, settings, task.media_type, task.format_id, task.output_folder, parent,
                                  task.id);
    };
}

std::function<BaseWorker*(QObject*)> AppContainer::update_check_worker_factory(const QUrl& endpoint)
{
    // Captured by value: the constructor passes a temporary, which is gone long before the first
    // check runs.
    return [endpoint](QObject* parent) -> BaseWorker* {
        return new UpdateCheckWorker(UpdateApiClient(endpoint), QString::fromUtf8(APP_VERSION), parent);
    };
}

AppSettings AppContainer::settings() const { return _settings_repo->get(); }

QStringList AppContainer::excluded_folders() const { return _excluded_repo->list_all(); }

QString AppContainer::database_path() const { return QDir(_data_dir).filePath(database_file_name()); }

std::unique_ptr<DownloadService> AppContainer::download_service() const { return std::make_unique<DownloadService>(); }

// close() leaves the pointer set, so after it the answer comes from the connection itself.
bool AppContainer::is_open() const { return _db && _db->is_open(); }

std::unique_ptr<SystemCleanerService> AppContainer::cleaner_service() const
{
    return std::make_unique<SystemCleanerService>(program_folders());
}

// Follows the folder this container was opened on, while default_program_folders() names the one
// in the home folder whatever container exists.
QStringList AppContainer::program_folders() const { return {_data_dir, app_paths::get_app_data_folder()}; }

QStringList AppContainer::default_program_folders() { return {default_data_dir(), app_paths::get_app_data_folder()}; }

void AppContainer::close()
{
    // Closes the connection only; repositories and services stay in place and keep their pointers
    // to it.
    if (_db)
        _db->close();
}

} // namespace korvane
