#!/usr/bin/env bash
# Start-up over unusable data must stop before any window opens, say why on stderr,
# exit with a failure status, and leave what it found as it was.
set -u
program=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run_case() {  # name, a function that prepares $home, then what stderr must hold besides
  local name=$1 prepare=$2 detail=${3:-}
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
  [[ -z "$detail" ]] || grep -qF "${detail//HOME/$home}" "$stderr_file" \
    || fail "$name: stderr does not say '$detail' ($(cat "$stderr_file"))"
  [[ "$before" == "$after" ]] || fail "$name: files changed"
  chmod -R u+rwx "$home"; rm -rf "$home" "$stderr_file"
}

not_sqlite() {
  mkdir -p "$1/.korvane_media_manager"
  head -c 4096 /dev/urandom > "$1/.korvane_media_manager/korvane_media_manager.db"
}
file_in_the_way() { echo "not a folder" > "$1/.korvane_media_manager"; }
unwritable_home() { mkdir -p "$1/locked"; chmod 500 "$1"; }

run_case "database that is not SQLite" not_sqlite \
  "Cannot open the database HOME/.korvane_media_manager/korvane_media_manager.db: file is not a database"
run_case "file where the data folder belongs" file_in_the_way
# root ignores folder permissions, so this case only means something for other users.
if [[ $(id -u) -ne 0 ]]; then run_case "home folder without write permission" unwritable_home; fi

# On a screen the reason is shown in a message box too, and the program ends once it is
# closed. xdotool plays the user who reads and closes it.
message_box_case() {
  local home
  home=$(mktemp -d)
  not_sqlite "$home"
  # The display xvfb-run chose and the X authority file it made are written down: only
  # this program's windows are searched, and xdotool, started outside, may connect.
  HOME="$home" QT_QPA_PLATFORM=xcb timeout 60 xvfb-run -a \
    sh -c 'echo "$XAUTHORITY" >"$0.xauth"; echo "$DISPLAY" >"$0.display"; exec "$1"' "$home" "$program" >/dev/null 2>&1 &
  local runner=$! window=
  for _ in $(seq 300); do
    if [[ -s "$home.display" ]]; then
      window=$(DISPLAY=$(cat "$home.display") XAUTHORITY=$(cat "$home.xauth") xdotool search --name "^Korvane Toolkit cannot start$" 2>/dev/null \
        | head -n1) && [[ -n "$window" ]] && break
    fi
    sleep 0.2
  done
  if [[ -z "$window" ]]; then
    fail "message box: no window titled 'Korvane Toolkit cannot start'"
    kill "$runner" 2>/dev/null
  else
    DISPLAY=$(cat "$home.display") XAUTHORITY=$(cat "$home.xauth") xdotool key --window "$window" Return
  fi
  wait "$runner"
  local status=$?
  [[ $status -ne 0 && $status -ne 124 ]] || fail "message box: exit status $status after closing it"
  rm -rf "$home" "$home.display" "$home.xauth"
}
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  message_box_case
else
  echo "SKIPPED: message box case (needs xvfb-run and xdotool)"
fi

if ((failures)); then echo "$failures failed"; exit 1; fi
echo "startup failure cases passed"
