#!/usr/bin/env bash
# Every C++ file of the project follows .clang-format.
set -euo pipefail
root=$1
cd "$root"
mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted"
