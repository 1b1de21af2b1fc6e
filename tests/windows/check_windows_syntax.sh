#!/usr/bin/env bash
# Compiles every Windows-only Qt file of the code base with MinGW-w64 against the Qt
# headers installed here (Linux's, which hold no Windows-only declarations the adapters
# use), syntax only: a typo or a warning in a file no Linux build compiles fails here.
#   check_windows_syntax.sh MINGW_CXX SOURCE_ROOT QT_INCLUDE_DIR [-Werror]
set -euo pipefail
compiler=$1
root=$2
qt=$3
shift 3

mapfile -t files < <(cd "$root" && find src -name '*_windows.cpp' | sort)
if ((${#files[@]} == 0)); then
  echo "No Windows files found below $root/src" >&2
  exit 1
fi
# The project's own warnings; Qt's headers count as system headers.
flags=(-std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wold-style-cast "$@"
  -DQT_NO_KEYWORDS -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -DQT_USE_QSTRINGBUILDER -DQT_STRICT_ITERATORS
  -DQT_DISABLE_DEPRECATED_BEFORE=0x050F00 -DQT_CORE_LIB
  -I"$root/src" -isystem "$qt" -isystem "$qt/QtCore")
failed=0
for file in "${files[@]}"; do
  if ! "$compiler" "${flags[@]}" "$root/$file"; then
    echo "FAILED: $file" >&2
    failed=1
  fi
done
echo "${#files[@]} Windows files checked"
exit $failed
