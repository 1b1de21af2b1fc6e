#!/usr/bin/env bash
# Runs the Windows test executable under Wine, in a Wine prefix of its own inside a fresh
# HOME (made by the first Wine start and removed afterwards), with:
#   - a second drive letter, D:, on another Linux file system when there is one, so that a
#     rename between drives meets two volumes (KORVANE_OTHER_DRIVE);
#   - the freedesktop trash, where Wine keeps its recycle bin, named for the tests
#     (KORVANE_WINE_TRASH).
#   run_under_wine.sh WINE WORK_DIR TEST_EXE [gtest arguments...]
set -euo pipefail
wine=$1
work_parent=$2
test_exe=$3
shift 3

mkdir -p "$work_parent"
work_parent=$(cd "$work_parent" && pwd)
test_exe=$(cd "$(dirname "$test_exe")" && pwd)/$(basename "$test_exe")
work=$(mktemp -d "$work_parent/wine-run.XXXXXX")
export HOME="$work/home"
export WINEPREFIX="$HOME/.wine"
export XDG_DATA_HOME="$HOME/.local/share"
export WINEDEBUG=-all
# No Mono or Gecko install prompt: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"

wineserver=""
for candidate in wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
  if command -v "$candidate" >/dev/null 2>&1; then wineserver=$(command -v "$candidate"); break; fi
done
other_drive=""
cleanup() {
  # Ends this prefix's server and whatever still runs in it, nothing else.
  if [[ -n "$wineserver" ]]; then "$wineserver" -k 2>/dev/null || true; fi
  rm -rf "$work"
  if [[ -n "$other_drive" ]]; then rm -rf "$other_drive"; fi
}
trap cleanup EXIT

started=$(date +%s)
if ! "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log"
  exit 1
fi
echo "Wine prefix made in $(( $(date +%s) - started )) s"

build_device=$(stat -c %d "$work")
for candidate in /dev/shm "${TMPDIR:-/tmp}" /tmp /run; do
  if [[ -d "$candidate" && -w "$candidate" && $(stat -c %d "$candidate") != "$build_device" ]]; then
    other_drive=$(mktemp -d "$candidate/korvane-drive.XXXXXX")
    ln -s "$other_drive" "$WINEPREFIX/dosdevices/d:"
    export KORVANE_OTHER_DRIVE="D:"
    break
  fi
done
if [[ -z "$other_drive" ]]; then echo "No second file system found: the tests between drives are skipped"; fi
# Wine's drive list is read when its server starts; the next start sees D:.
if [[ -n "$wineserver" ]]; then "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; fi

trash="$XDG_DATA_HOME/Trash"
export KORVANE_WINE_TRASH="Z:${trash//\//\\}"

"$wine" "$test_exe" "$@"
