#!/usr/bin/env bash
# Start-up over unusable data must stop before any window opens, say why on stderr,
# exit with a failure status, and leave what it found as it was.
set -u
program=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run_case() {  # name, then a function that prepares $home
  local name=$1 prepare=$2
  local home
  home=$(mktemp -d)
  "$prepare" "$home"
  local before
  before=$(cd "$home" && find . -exec stat -c '%n %s %Y %a' {} + | sort | md5sum)
  local stderr_file="$home.stderr"
  HOME="$home" QT_QPA_PLATFORM=offscreen timeout 30 "$program" 2>"$stderr_file" >/dev/null
  local status=$?
  local after
  after=$(cd "$home" && find . -exec stat -c '%n %s %Y %a' {} + | sort | md5sum)
  [[ $status -ne 0 && $status -ne 124 ]] || fail "$name: exit status $status"
  grep -q "Korvane Toolkit cannot start:" "$stderr_file" || fail "$name: no message on stderr ($(cat "$stderr_file"))"
  [[ "$before" == "$after" ]] || fail "$name: files changed"
  chmod -R u+rwx "$home"; rm -rf "$home" "$stderr_file"
}

not_sqlite() {
  mkdir -p "$1/.korvane_media_manager"
  head -c 4096 /dev/urandom > "$1/.korvane_media_manager/korvane_media_manager.db"
}
file_in_the_way() { echo "not a folder" > "$1/.korvane_media_manager"; }
unwritable_home() { mkdir -p "$1/locked"; chmod 500 "$1"; }

run_case "database that is not SQLite" not_sqlite
run_case "file where the data folder belongs" file_in_the_way
# root ignores folder permissions, so this case only means something for other users.
if [[ $(id -u) -ne 0 ]]; then run_case "home folder without write permission" unwritable_home; fi

if ((failures)); then echo "$failures failed"; exit 1; fi
echo "startup failure cases passed"
