# Test sources of the database layer, relative to tests/.
set(KORVANE_DATABASE_TEST_SOURCES
  infrastructure/database/db_json_test.cpp
  infrastructure/database/db_time_test.cpp
  infrastructure/database/database_connection_test.cpp
  infrastructure/database/migrations_test.cpp
  infrastructure/database/settings_repository_test.cpp
  infrastructure/database/task_repository_test.cpp
  infrastructure/database/task_progress_repository_test.cpp
  infrastructure/database/operations_repository_test.cpp
  infrastructure/database/history_repository_test.cpp
  infrastructure/database/log_repository_test.cpp
  infrastructure/database/path_lists_repository_test.cpp
  infrastructure/database/download_history_repository_test.cpp
  infrastructure/database/unfinished_downloads_repository_test.cpp
  infrastructure/database/media_library_repository_test.cpp
)
