# Sources of the platform layer, relative to src/. Each system gets its own files; the
# Windows side is a Qt-free core under thin Qt adapters, so the core can also be built
# and tested on its own with MinGW and Wine (see tests/windows).
set(KORVANE_PLATFORM_POSIX_SOURCES
  infrastructure/platform/trash_posix.cpp
  infrastructure/platform/file_status_posix.cpp
  infrastructure/platform/child_process_posix.cpp
  infrastructure/platform/platform_posix.cpp
  infrastructure/platform/clean_root_posix.cpp
  infrastructure/platform/system_cleaning_posix.cpp
  infrastructure/platform/working_file_posix.cpp
  infrastructure/platform/move_claim_posix.cpp
  infrastructure/platform/read_only_file_posix.cpp
  infrastructure/platform/folder_listing_posix.cpp
)

# The Qt adapters: QString in, std::wstring to the core.
set(KORVANE_PLATFORM_WINDOWS_ADAPTERS
  infrastructure/platform/trash_windows.cpp
  infrastructure/platform/file_status_windows.cpp
  infrastructure/platform/child_process_windows.cpp
  infrastructure/platform/platform_windows.cpp
  infrastructure/platform/system_cleaning_windows.cpp
  infrastructure/platform/working_file_windows.cpp
  infrastructure/platform/move_claim_windows.cpp
  infrastructure/platform/clean_root_windows.cpp
  infrastructure/platform/read_only_file_windows.cpp
  infrastructure/platform/folder_listing_windows.cpp
)

# The core: wide strings, std::filesystem and Win32 only.
set(KORVANE_WIN32_CORE_SOURCES
  infrastructure/platform/win32/clean_tree.cpp
  infrastructure/platform/win32/command_line.cpp
  infrastructure/platform/win32/error_text.cpp
  infrastructure/platform/win32/executable_search.cpp
  infrastructure/platform/win32/file_identity.cpp
  infrastructure/platform/win32/folder_listing.cpp
  infrastructure/platform/win32/long_path.cpp
  infrastructure/platform/win32/move_claim.cpp
  infrastructure/platform/win32/output_pipe.cpp
  infrastructure/platform/win32/process_tree.cpp
  infrastructure/platform/win32/process_runner.cpp
  infrastructure/platform/win32/read_only_file.cpp
  infrastructure/platform/win32/recycle_bin.cpp
  infrastructure/platform/win32/rename.cpp
  infrastructure/platform/win32/volumes.cpp
  infrastructure/platform/win32/working_file.cpp
)
set(KORVANE_WIN32_CORE_LIBRARIES shell32 ole32 ntdll)

if(WIN32)
  set(KORVANE_PLATFORM_SOURCES ${KORVANE_PLATFORM_WINDOWS_ADAPTERS} ${KORVANE_WIN32_CORE_SOURCES})
  set(KORVANE_PLATFORM_LIBRARIES ${KORVANE_WIN32_CORE_LIBRARIES})
else()
  set(KORVANE_PLATFORM_SOURCES ${KORVANE_PLATFORM_POSIX_SOURCES})
  set(KORVANE_PLATFORM_LIBRARIES)
endif()
