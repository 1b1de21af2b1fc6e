# The Windows side of the platform layer, checked on this Linux machine:
#   windows.syntax  every Windows-only Qt file, compiled by MinGW-w64 with -fsyntax-only
#   windows.wine    the Windows core's tests, cross-built with MinGW-w64 (an external
#                   project built with the rest) and run under Wine (label "wine")
# Without MinGW-w64 or Wine (scripts/setup installs both) the checks are left out.
find_program(KORVANE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(KORVANE_WINE NAMES wine wine64)
set(KORVANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources for the Windows tests")
set(KORVANE_QT_INCLUDE_DIR "${Qt5Core_INCLUDE_DIRS}")
list(GET KORVANE_QT_INCLUDE_DIR 0 KORVANE_QT_INCLUDE_DIR)

if(NOT KORVANE_MINGW_CXX)
  message(STATUS "MinGW-w64 not found: the Windows checks are left out")
  return()
endif()

set(windows_werror "")
if(KORVANE_WERROR)
  set(windows_werror -Werror)
endif()
add_test(NAME windows.syntax
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_windows_syntax.sh ${KORVANE_MINGW_CXX} ${PROJECT_SOURCE_DIR}
          ${KORVANE_QT_INCLUDE_DIR} ${windows_werror})

if(NOT EXISTS ${KORVANE_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(STATUS "GoogleTest sources not found in ${KORVANE_GTEST_SOURCE_DIR}: the Wine tests are left out")
  return()
endif()

include(ExternalProject)
set(windows_binary_dir ${CMAKE_BINARY_DIR}/windows)
set(windows_launcher "")
if(CCACHE_PROGRAM)
  set(windows_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM} -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()
ExternalProject_Add(korvane_windows_platform
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${windows_binary_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DKORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DKORVANE_GTEST_SOURCE_DIR=${KORVANE_GTEST_SOURCE_DIR}
    -DKORVANE_WERROR=${KORVANE_WERROR}
    ${windows_launcher}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_binary_dir} --parallel 2
  # Our sources live outside the external project's own folder, so its build always runs
  # and decides for itself what changed.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

if(NOT KORVANE_WINE)
  message(STATUS "Wine not found: the Windows tests are built but not run")
  return()
endif()
add_test(NAME windows.wine
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh ${KORVANE_WINE} ${windows_binary_dir}/wine-runs
          ${windows_binary_dir}/korvane_windows_tests.exe)
# A cold Wine start makes its prefix first (seconds to a minute on a slow machine).
set_tests_properties(windows.wine PROPERTIES LABELS wine TIMEOUT 600)
