#!/bin/bash
# The clean command end to end over a scratch home: the targets it lists, a preview that
# removes nothing, a clean that removes what the preview counted and nothing outside, and
# a refused target. Usage: clean_command_test.sh PATH-TO-korvane-cli
set -u
cli=$1
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Run as root, a clean of the real temporary folder would wipe the build: every folder
# the cleaner reads comes from the scratch home.
export XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share" TMPDIR="$HOME/tmp"
mkdir -p "$XDG_CACHE_HOME/thumbnails/normal" "$XDG_DATA_HOME/Trash/files" "$XDG_DATA_HOME/Trash/info" "$TMPDIR" \
  "$XDG_CACHE_HOME/mozilla/firefox/p1.default/cache2/entries" "$work/outside"
printf 'precious' >"$work/outside/sentinel"
head -c 1000 /dev/zero >"$XDG_CACHE_HOME/thumbnails/normal/a.png"
head -c 3000 /dev/zero >"$XDG_CACHE_HOME/mozilla/firefox/p1.default/cache2/entries/E1"
printf 'prefs' >"$XDG_CACHE_HOME/mozilla/firefox/p1.default/prefs.js"
head -c 200 /dev/zero >"$XDG_DATA_HOME/Trash/files/old.txt"
printf '[Trash Info]\n' >"$XDG_DATA_HOME/Trash/info/old.txt.trashinfo"
ln -s "$work/outside" "$XDG_CACHE_HOME/thumbnails/to-outside"
link_bytes=${#work}
link_bytes=$((link_bytes + 8))
chosen=(--target thumbnail --target firefox --target recycle)

"$cli" clean --list >"$work/list.json"
expect "list status" "$?" 0
expect "list keys" "$(json "$work/list.json" '",".join(t["key"] for t in j["targets"])')" "temp,thumbnail,crash,recycle,firefox"
expect "temporary folder" "$(json "$work/list.json" 'j["targets"][0]["path"]')" "$TMPDIR"

"$cli" clean "${chosen[@]}" >"$work/preview.json" 2>"$work/err"
expect "preview status" "$?" 0
expect "preview total" "$(json "$work/preview.json" 'j["total_size"]')" $((1000 + 3000 + 200 + link_bytes))
expect "preview files" "$(json "$work/preview.json" 'j["files_count"]')" 4
[ -e "$XDG_CACHE_HOME/thumbnails/normal/a.png" ] || fail "a preview removed a file"

"$cli" clean --yes "${chosen[@]}" >"$work/clean.json" 2>"$work/err"
expect "clean status" "$?" 0
expect "freed is what the preview counted" "$(json "$work/clean.json" 'j["freed"]')" \
  "$(json "$work/preview.json" 'j["total_size"]')"
expect "report's last line" "$(json "$work/clean.json" 'j["report"][-1].split(" in ")[0]')" "Total recovered: 4.1 KB"
expect "thumbnails emptied" "$(find "$XDG_CACHE_HOME/thumbnails" -mindepth 1 | wc -l)" 0
expect "sentinel kept" "$(cat "$work/outside/sentinel")" "precious"
expect "profile data kept" "$(cat "$XDG_CACHE_HOME/mozilla/firefox/p1.default/prefs.js")" "prefs"
expect "trash emptied" "$(find "$XDG_DATA_HOME/Trash" -mindepth 2 | wc -l)" 0
[ -s "$work/err" ] && fail "progress on standard error without a terminal: $(cat "$work/err")"

# A temporary folder that is the home folder would empty the home: refused, untouched.
before=$(find "$HOME" | sort | md5sum)
TMPDIR=$HOME "$cli" clean --yes --target temp >"$work/refused.json"
expect "refused status" "$?" 1
expect "refused error" "$(json "$work/refused.json" '"is the home folder" in j["errors"][0]')" True
expect "home untouched" "$(find "$HOME" | sort | md5sum)" "$before"

# A temporary folder pointed at the program's own data folder would delete its database.
mkdir -p "$HOME/.korvane_media_manager"
printf 'db' >"$HOME/.korvane_media_manager/korvane_media_manager.db"
touch -d '3 days ago' "$HOME/.korvane_media_manager/korvane_media_manager.db"
TMPDIR=$HOME/.korvane_media_manager "$cli" clean --yes --target temp >"$work/refused.json"
expect "data folder refused status" "$?" 1
expect "data folder refused error" \
  "$(json "$work/refused.json" '"TMPDIR names" in j["errors"][0] and "a folder of this program" in j["errors"][0]')" True
expect "database kept" "$(cat "$HOME/.korvane_media_manager/korvane_media_manager.db")" "db"

# What a clean could not remove is named with its reason, and the clean fails.
mkdir -p "$XDG_CACHE_HOME/thumbnails/normal"
printf 'locked' >"$XDG_CACHE_HOME/thumbnails/normal/locked.png"
printf 'free' >"$XDG_CACHE_HOME/thumbnails/normal/free.png"
if chattr +i "$XDG_CACHE_HOME/thumbnails/normal/locked.png" 2>/dev/null; then
  "$cli" clean --yes --target thumbnail >"$work/left.json"
  status=$?
  chattr -i "$XDG_CACHE_HOME/thumbnails/normal/locked.png"
  expect "left behind status" "$status" 1
  expect "left behind freed" "$(json "$work/left.json" 'j["freed"]')" 4
  expect "left behind named" "$(json "$work/left.json" 'j["errors"]')" \
    "['Thumbnail Cache: $XDG_CACHE_HOME/thumbnails/normal/locked.png was not removed: Operation not permitted']"
else
  echo "clean command: this file system cannot make a file immutable; left-behind case skipped"
fi

"$cli" clean --preview --target nowhere >/dev/null 2>"$work/err"
expect "unknown target" "$?" 2
"$cli" clean --yes --preview >/dev/null 2>&1
expect "yes with preview" "$?" 2
"$cli" clean --help >/dev/null
expect "help" "$?" 0

[ "$failures" -eq 0 ] && echo "clean command: all passed"
exit "$failures"
