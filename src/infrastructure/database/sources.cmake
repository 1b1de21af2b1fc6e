# Sources of the database layer, relative to src/.
set(KORVANE_DATABASE_SOURCES
  infrastructure/database/database_connection.cpp
  infrastructure/database/migrations.cpp
  infrastructure/database/db_json.cpp
  infrastructure/database/db_time.cpp
  infrastructure/database/repositories/settings_repository.cpp
  infrastructure/database/repositories/task_repository.cpp
  infrastructure/database/repositories/task_progress_repository.cpp
  infrastructure/database/repositories/operations_repository.cpp
  infrastructure/database/repositories/history_repository.cpp
  infrastructure/database/repositories/log_repository.cpp
  infrastructure/database/repositories/excluded_folders_repository.cpp
  infrastructure/database/repositories/recent_paths_repository.cpp
  infrastructure/database/repositories/download_history_repository.cpp
  infrastructure/database/repositories/unfinished_downloads_repository.cpp
  infrastructure/database/repositories/media_library_repository.cpp
)
