#pragma once

#include "application/services/download_queue_manager.h"
#include "domain/entities/app_settings.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include <memory>
#include <optional>

namespace korvane {

class DatabaseConnection;
class SettingsRepository;
class TaskRepository;
class HistoryRepository;
class ExcludedFoldersRepository;
class LogRepository;
class TaskProgressRepository;
class OperationsRepository;
class DownloadHistoryRepository;
class QueueService;
class HistoryService;
class SettingsService;
class ActivityLogService;
class OperationManager;
class DownloadService;
class DownloadRequests;
class UnfinishedDownloads;
class UnfinishedDownloadsRepository;
class MediaLibraryRepository;
class MediaLibraryService;
class SystemCleanerService;
class UpdateService;

// The composition root: owns the database connection, every store and every long-lived
// service for the life of the process. Built and used on the GUI thread; pages and the
// command line receive it and take services from it, never stores: what a page may do
// with the data is what a service offers.
class AppContainer final {
public:
    // Creates the data folder, opens and migrates the database, then builds the members in
    // a fixed order. Fails with the underlying error when any of that fails. The
    // connection is the container's own: two containers for two folders never share one.
    explicit AppContainer(const std::optional<QString>& data_dir = std::nullopt);
    ~AppContainer();

    AppContainer(const AppContainer&) = delete;
    AppContainer& operator=(const AppContainer&) = delete;

    // ~/.korvane_media_manager
    static QString default_data_dir();
    static QString database_file_name();

    const QString& data_dir() const { return _data_dir; }
    SettingsService& settings_service() { return *_settings_service; }
    HistoryService& history_service() { return *_history_service; }
    QueueService& queue_service() { return *_queue_service; }
    OperationManager& operation_manager() { return *_operation_manager; }
    DownloadQueueManager& download_queue_manager() { return *_download_queue_manager; }
    MediaLibraryService& media_library_service() { return *_media_library_service; }
    // What the Download Center and the command line queue, by the same rules.
    DownloadRequests& download_requests() { return *_download_requests; }
    // Downloads kept over a quit, to continue at the next start.
    UnfinishedDownloads& unfinished_downloads() { return *_unfinished_downloads; }
    UpdateService& update_service() { return *_update_service; }
    // The application log, for pages that note what the user's actions ran into.
    ActivityLogService& activity_log() { return *_activity_log; }

    // Read afresh from the database on every call: callers that need several values take
    // one record and read its fields.
    AppSettings settings() const;
    // The folders every scanning tool leaves out, as stored at this moment.
    QStringList excluded_folders() const;
    // The database file, for tests and tools that open a connection of their own.
    QString database_path() const;

    // A new service on every call, for the thread that uses it. Made even while yt-dlp is
    // missing; its first call then fails with the engine's message.
    std::unique_ptr<DownloadService> download_service() const;
    std::unique_ptr<SystemCleanerService> cleaner_service() const;
    // Where the program keeps its own files: the data folder and its documents folder.
    QStringList program_folders() const;
    // The same for a run that opens no container (the command line's cleaner).
    static QStringList default_program_folders();

    // The download queue's workers: each attempt runs on a DownloadWorker of its own.
    static DownloadQueueManager::WorkerFactory download_worker_factory();

    // The update checks: each runs on an UpdateCheckWorker asking `endpoint`.
    static std::function<BaseWorker*(QObject*)> update_check_worker_factory(const QUrl& endpoint);

    bool is_open() const;

    // Closes the database; called once, when the main window closes.
    void close();

private:
    QString _data_dir;
    std::shared_ptr<DatabaseConnection> _db;
    std::unique_ptr<SettingsRepository> _settings_repo;
    std::unique_ptr<TaskRepository> _task_repo;
    std::unique_ptr<HistoryRepository> _history_repo;
    std::unique_ptr<DownloadHistoryRepository> _download_history_repo;
    std::unique_ptr<ExcludedFoldersRepository> _excluded_repo;
    std::unique_ptr<LogRepository> _log_repo;
    std::unique_ptr<TaskProgressRepository> _progress_repo;
    std::unique_ptr<OperationsRepository> _operations_repo;
    std::unique_ptr<SettingsService> _settings_service;
    std::unique_ptr<ActivityLogService> _activity_log;
    std::unique_ptr<HistoryService> _history_service;
    std::unique_ptr<QueueService> _queue_service;
    std::unique_ptr<OperationManager> _operation_manager;
    // Last, so destroyed first: workers still running end with it, before the stores they
    // report into.
    std::unique_ptr<DownloadQueueManager> _download_queue_manager;
    // Listens to the download queue, so it goes before it.
    std::unique_ptr<MediaLibraryRepository> _media_library_repo;
    std::unique_ptr<MediaLibraryService> _media_library_service;
    std::unique_ptr<DownloadRequests> _download_requests;
    std::unique_ptr<UnfinishedDownloadsRepository> _unfinished_repo;
    std::unique_ptr<UnfinishedDownloads> _unfinished_downloads;
    std::unique_ptr<UpdateService> _update_service;
};

} // namespace korvane
