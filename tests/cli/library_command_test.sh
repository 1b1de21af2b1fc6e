#!/usr/bin/env bash
# korvane-cli library against the loopback media site, as a new user would try it: an
# online and an offline playlist, downloads through the queue, export, import into a new
# playlist, removal, the JSON and the exit statuses, and a database that stays consistent
# when the command is killed in the middle of a download.
#   library_command_test.sh KORVANE_CLI MEDIA_SERVER_PY
set -euo pipefail
cli=$1
server_script=$2
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_media_site "$server_script"
database="$HOME/.korvane_media_manager/korvane_media_manager.db"

status_of() { # expected status, arguments...
  local expected=$1
  shift
  local status=0
  "$cli" library "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [[ $status -eq $expected ]] || { echo "  status $status, expected $expected; stderr: $(cat "$work/err")"; return 1; }
}
json_check() { # python statements over `result` (the printed JSON)
  /usr/bin/python3 - "$work/out" <<PY
import json, os, sys
result = json.load(open(sys.argv[1]))
$1
PY
}
sql() { /usr/bin/python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' "$database" "$1"; }

check "an online playlist is made" status_of 0 create "Web radio" --online
check "an offline playlist is made" status_of 0 create "Şarkılar" --offline
check "scope and name come back" json_check '
assert result["playlist"]["name"] == "Şarkılar" and result["playlist"]["scope"] == "offline", result'
check "a create without a scope is a usage error" status_of 2 create "No scope"
check "a create with both scopes is a usage error" status_of 2 create "Both" --online --offline

check "two URLs are added to the online playlist without downloading" status_of 0 add "Web radio" \
  "$site/direct.mp4" "$site/clip.webm"
check "online entries carry metadata and no file" json_check '
items = result["items"]
assert [i["title"] for i in items] == ["direct", "clip"], items
assert all(i["filepath"] is None and i["download"] is None and i["storage_mode"] == "online" for i in items), items'

check "an offline add downloads the audio and waits for it" status_of 0 add "Şarkılar" "$site/direct.mp4"
check "the offline entry holds its MP3" json_check '
item = result["items"][0]
assert item["download"] == "completed", item
assert item["filepath"].endswith(".mp3") and os.path.getsize(item["filepath"]) > 0, item
assert "/Media Library/Offline Playlist/" in item["filepath"], item'
offline_file=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["filepath"])' "$work/out")
offline_id=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["id"])' "$work/out")
check "progress went to standard error" grep -q completed "$work/err"

check "a URL that is not media fails with status 1 and says why" status_of 1 add "Web radio" "not a url"
check "the refusal is in the JSON" json_check '
assert result["failures"][0]["error"] == "Please enter a valid media URL.", result'
check "an option-looking URL never reaches the engine as an option" status_of 1 add "Web radio" -- "--version"
check "an unknown playlist fails" status_of 1 items "Nope"

check "playlists list both with their counts" status_of 0 playlists
check "counts per playlist" json_check '
counts = {p["name"]: (p["scope"], p["items"]) for p in result["playlists"]}
assert counts == {"Web radio": ("online", 2), "Şarkılar": ("offline", 1)}, counts'

mkdir -p "$work/lists"
check "the offline playlist is exported" status_of 0 export "Şarkılar" "$work/lists/şarkılar.m3u8"
check "the online playlist is exported" status_of 0 export "Web radio" "$work/lists/web.m3u8"
check "the M3U8 holds the file relative to itself and the URLs" /usr/bin/python3 - "$work/lists" "$offline_file" <<'PY'
import os, sys
folder, offline_file = sys.argv[1], sys.argv[2]
text = open(os.path.join(folder, "şarkılar.m3u8"), encoding="utf-8").read().splitlines()
assert text[0] == "#EXTM3U", text
assert text[1].startswith("#EXTINF:") and text[1].endswith(",direct"), text
assert os.path.normpath(os.path.join(folder, text[-1])) == offline_file, (text, offline_file)
web = open(os.path.join(folder, "web.m3u8"), encoding="utf-8").read()
assert web.count("#EXTINF:") == 2 and "/direct.mp4" in web and "/clip.webm" in web, web
PY

check "a new offline playlist for the import" status_of 0 create "Copy" --offline
check "the import adds the entry with its file and downloads nothing" status_of 0 import "Copy" "$work/lists/şarkılar.m3u8"
check "imported entry equals the exported one" json_check '
item = result["items"][0]
assert item["filepath"] == "'"$offline_file"'" and item["download"] is None, item
assert item["title"] == "direct" and item["url"].endswith("/direct.mp4"), item'
copy_id=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["id"])' "$work/out")
check "a new online playlist takes the online export" status_of 0 create "Web copy" --online
check "the online import keeps the page URLs" status_of 0 import "Web copy" "$work/lists/web.m3u8"
check "two online entries with their URLs" json_check '
assert [i["url"].rsplit("/", 1)[1] for i in result["items"]] == ["direct.mp4", "clip.webm"], result'

check "removing the first holder keeps the file the copy still uses" status_of 0 remove "$offline_id"
check "the file is still there" test -f "$offline_file"
# The online entries of the same page took the finished file as well; removing an online
# entry never touches a file.
for playlist in "Web radio" "Web copy"; do
  status_of 0 items "$playlist"
  for id in $(/usr/bin/python3 -c 'import json,sys
print(" ".join(str(i["id"]) for i in json.load(open(sys.argv[1]))["items"] if i["filepath"] == sys.argv[2]))' \
    "$work/out" "$offline_file"); do
    check "online holder $id is removed" status_of 0 remove "$id"
  done
done
check "the file outlives its online holders" test -f "$offline_file"
# The imported copy was given the file; the library downloaded it for another entry.
check "removing the imported copy" status_of 0 remove "$copy_id"
check "leaves the file it was given" test -f "$offline_file"
check "removing it again fails" status_of 1 remove "$copy_id"

# A file of the Download Center (in the program's documents folder) added to an offline
# playlist belongs to the user: removing the entry never takes it.
"$cli" download --out "$HOME/Documents/Korvane Toolkit/Downloads" "$site/clip.webm" >/dev/null 2>&1 ||
  fail "the Download Center did not fetch the clip"
center_file=$(ls "$HOME/Documents/Korvane Toolkit/Downloads/"*)
printf '#EXTM3U\n#EXTINF:1,clip\n%s\n' "$center_file" >"$work/lists/center.m3u8"
check "a playlist for it" status_of 0 create "Mine" --offline
check "the clip is imported with its file" status_of 0 import "Mine" "$work/lists/center.m3u8"
center_id=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["id"])' "$work/out")
check "removing the entry" status_of 0 remove "$center_id"
check "leaves the Download Center's file" test -f "$center_file"

# What the library downloaded for an entry of its own goes to the trash with it.
check "a fresh offline download" status_of 0 add "Mine" "$site/direct.mp4"
own_file=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["filepath"])' "$work/out")
own_id=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["id"])' "$work/out")
check "removing its entry" status_of 0 remove "$own_id"
check "the file left its folder" test ! -e "$own_file"
check "the file is in the trash" test -n "$(ls "$HOME/.local/share/Trash/files/")"

# Local files go in by path or file URL, titled by their tags, and stay the user's.
mkdir -p "$work/local"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=2" -metadata title="Night Drive" \
  -metadata artist="Loopback Band" "$work/local/t01.mp3"
echo "not audio" >"$work/local/notes.mp3"
check "a playlist for local files" status_of 0 create "Local" --offline
check "a path and a file URL are added" status_of 0 add "Local" "$work/local/t01.mp3" "file://$work/local/t01.mp3"
check "both carry the tags and the file, and nothing was downloaded" json_check '
items = result["items"]
assert [(i["title"], i["channel"], i["duration"]) for i in items] == [("Night Drive", "Loopback Band", 2)] * 2, items
assert all(i["filepath"].endswith("/local/t01.mp3") and i["download"] is None for i in items), items'
local_id=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["id"])' "$work/out")
check "a text file named .mp3 is refused with status 1" status_of 1 add "Local" "$work/local/notes.mp3"
check "and the refusal names it" json_check '
assert result["failures"][0]["error"].startswith("Not an audio or video file: "), result'
check "a system file is refused" status_of 1 add "Local" /etc/passwd
check "an online playlist takes no local file" status_of 1 add "Web radio" "$work/local/t01.mp3"
check "removing a local entry" status_of 0 remove "$local_id"
check "leaves the user's file" test -f "$work/local/t01.mp3"

# Killed in the middle of an offline download: the database stays whole.
check "a playlist for the interrupted download" status_of 0 create "Killed" --offline
"$cli" library add "Killed" "$site/noise.mp4" >/dev/null 2>"$work/kill-err" </dev/null &
cli_pid=$!
for _ in $(seq 600); do
  grep -q downloading "$work/kill-err" 2>/dev/null && break
  sleep 0.1
done
kill -9 "$cli_pid"
wait "$cli_pid" 2>/dev/null || true
pkill -9 -f -- "$site/noise.mp4" 2>/dev/null || true
check "integrity check passes after kill -9" test "$(sql 'PRAGMA integrity_check')" = ok
check "no foreign key is broken" test "$(sql 'SELECT COUNT(*) FROM pragma_foreign_key_check')" = 0
check "the killed entry is stored without a file" status_of 0 items "Killed"
check "and plays by streaming later" json_check '
assert len(result["items"]) == 1 and result["items"][0]["filepath"] is None, result'

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
