#!/usr/bin/env bash
# korvane-cli download against the loopback media site: the files it makes, the JSON it
# prints, its progress lines, its exit statuses and Ctrl-C.
#   download_command_test.sh KORVANE_CLI MEDIA_SERVER_PY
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
  "$cli" download "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [[ $status -eq $expected ]] || { echo "  status $status, expected $expected; stderr: $(cat "$work/err")"; return 1; }
}
json_check() { # python statements over `result` (the printed JSON) and `out` (the folder)
  /usr/bin/python3 - "$work/out" "$1" <<PY
import json, os, subprocess, sys
result = json.load(open(sys.argv[1]))
out = sys.argv[2]
$2
PY
}
set_setting() { # key value: the stored settings the command reads
  /usr/bin/python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", (sys.argv[2], sys.argv[3]))
db.commit()' "$database" "$1" "$2"
}
no_process_mentions() { ! pgrep -f -- "$1" >/dev/null; }

check "two URLs complete" status_of 0 --out "$work/two" "$site/direct.mp4" "$site/hls/master.m3u8"
check "one record per URL with title, path and size, in the order given" json_check "$work/two" '
records = result["downloads"]
assert [r["url"] for r in records] == ["'"$site"'/direct.mp4", "'"$site"'/hls/master.m3u8"], records
assert all(r["status"] == "completed" for r in records), records
assert records[0]["title"] == "direct" and records[1]["title"] == "master", records
for r in records:
    assert os.path.dirname(r["filepath"]) == out, r
    assert os.path.getsize(r["filepath"]) == r["file_size"], r
assert result["interrupted"] is False
'
check "without a terminal, stderr holds status changes only" /usr/bin/python3 - "$work/err" <<'PY'
import sys
lines = [l for l in open(sys.argv[1]).read().splitlines() if l.strip()]
first = [l.split()[1] for l in lines if l.startswith("[1/2]")]
assert first == ["downloading", "completed"], lines
assert "\x1b" not in open(sys.argv[1]).read()
PY
check "the downloads are in the history" test "$(/usr/bin/python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM download_history").fetchone()[0])' "$database")" = 2

# The same URL twice, in two runs: the second file is named as a desktop names a copy, and
# --quality takes the label the Download Center offers for a plain file.
check "a plain WebM link downloads" status_of 0 --out "$work/again" "$site/clip.webm"
check "the same link again, by its offered quality" status_of 0 --out "$work/again" --quality "Best available" \
  "$site/clip.webm"
check "the copies are clip.mp4 and clip (2).mp4, both H.264 video" json_check "$work/again" '
assert sorted(os.listdir(out)) == ["clip (2).mp4", "clip.mp4"], os.listdir(out)
record = result["downloads"][0]
assert record["quality"] == "Best available" and record["filepath"] == os.path.join(out, "clip (2).mp4"), record
codec = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name",
                        "-of", "csv=p=0", record["filepath"]], capture_output=True, text=True).stdout.strip()
assert codec == "h264", codec
'

# On a terminal (a pseudo-terminal 40 columns wide) the block of lines is redrawn in place
# and no line is wider than the terminal.
printf -v tty_command '%q ' "$cli" download --out "$work/tty-out" "$site/direct.mp4" "$site/clip.webm"
on_terminal() { script -qec "stty cols 40; $tty_command >/dev/null" "$work/tty" </dev/null >/dev/null; }
check "a download on a terminal completes" on_terminal
check "on a terminal the two lines are redrawn in place within the width" /usr/bin/python3 - "$work/tty" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
assert "\x1b[2A" in text, repr(text[-400:])
plain = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", text)
pieces = [p for p in re.split(r"[\r\n]", plain) if p.startswith("[")]
assert pieces and all(len(p) <= 39 for p in pieces), [p for p in pieces if len(p) > 39]
assert pieces[-2].startswith("[1/2] completed") and pieces[-1].startswith("[2/2] completed"), pieces[-2:]
PY

set_setting download_max_retries 0
check "a 404 among others fails the command" status_of 1 --out "$work/mixed" "$site/missing.mp4" "$site/clip.webm"
check "the failure carries the engine's text, the other download completes" json_check "$work/mixed" '
missing, clip = result["downloads"]
assert missing["status"] == "failed" and "404" in missing["error"], missing
assert clip["status"] == "completed" and clip["filepath"] == os.path.join(out, "clip.mp4"), clip
assert sorted(os.listdir(out)) == ["clip.mp4"], os.listdir(out)
'

check "--quality 180p downloads that height" status_of 0 --quality 180p --out "$work/q" "$site/hls/master.m3u8"
check "the file is 180 pixels high" json_check "$work/q" '
path = result["downloads"][0]["filepath"]
height = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=height",
                         "-of", "csv=p=0", path], capture_output=True, text=True).stdout.strip()
assert height == "180", height
'
check "a quality the media does not offer is a failure" status_of 1 --quality 1080p --out "$work/q2" "$site/hls/master.m3u8"
check "its message lists what is offered" json_check "$work/q2" '
record = result["downloads"][0]
assert record["status"] == "failed" and "180p, 360p, Audio Only" in record["error"], record
assert not os.path.exists(out) or os.listdir(out) == [], os.listdir(out)
'
check "--audio makes an MP3" status_of 0 --audio --out "$work/a" "$site/direct.mp4"
check "the MP3 is there" json_check "$work/a" '
assert result["downloads"][0]["filepath"].endswith(".mp3"), result
'

# A folder whose name is not UTF-8 (Latin-1 "d\xe9j\xe0", as an old disk may hold) is
# reached by its bytes: one download, one file, and the history keeps the folder's bytes.
latin=$(printf '%s/d\xe9j\xe0' "$work")
mkdir -p "$latin"
check "a download into a folder named in Latin-1 completes" status_of 0 --out "$latin" "$site/direct.mp4"
check "it left exactly one file there" test "$(find "$latin" -mindepth 1 | wc -l)" = 1
check "the history names the folder by its bytes" /usr/bin/python3 - "$database" "$latin" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.text_factory = bytes
folders = [row[0] for row in db.execute("SELECT output_folder FROM download_history")]
assert sys.argv[2].encode("utf-8", "surrogateescape") in folders, folders
PY

check "no URL is a usage error" status_of 2
check "--audio with --quality is a usage error" status_of 2 --audio --quality 180p "$site/direct.mp4"
check "--help shows the usage" status_of 0 --help
check "the usage line" grep -q "usage: korvane-cli download" "$work/out"

# Ctrl-C during a slow transfer: every download is cancelled and the engine is gone
# before the command ends.
set_setting download_speed_limit_kbps 50
slow="$work/slow"
"$cli" download --out "$slow" "$site/noise.mp4" >"$work/out" 2>"$work/err" </dev/null &
cli_pid=$!
for _ in $(seq 300); do
  compgen -G "$slow/.korvane_download_*/*.part" >/dev/null && break
  sleep 0.1
done
partial_file_exists() { compgen -G "$slow/.korvane_download_*/*.part" >/dev/null; }
check "the slow transfer started" partial_file_exists
kill -INT "$cli_pid"
status=0
wait "$cli_pid" || status=$?
check "Ctrl-C ends the command with status 130, as the shell reports an interrupt" test "$status" -eq 130
check "no engine process is left" no_process_mentions "$slow"
check "the download is reported cancelled" json_check "$slow" '
assert result["interrupted"] is True, result
assert result["downloads"][0]["status"] == "cancelled", result
assert os.listdir(out) == [], os.listdir(out)
'

# Killed outright in the middle of a transfer: the hidden folder it was made in stays
# behind, and the next download into that folder removes it.
killed="$work/killed"
"$cli" download --out "$killed" "$site/noise.mp4" >/dev/null 2>&1 </dev/null &
cli_pid=$!
for _ in $(seq 300); do
  compgen -G "$killed/.korvane_download_*/*.part" >/dev/null && break
  sleep 0.1
done
kill -9 "$cli_pid"
wait "$cli_pid" 2>/dev/null || true
pkill -9 -f -- "$killed" 2>/dev/null || true
left_behind() { compgen -G "$killed/.korvane_download_*/*.part" >/dev/null; }
check "a killed download leaves its partial file in its hidden folder" left_behind
set_setting download_speed_limit_kbps 0
check "the next download into that folder completes" status_of 0 --out "$killed" "$site/direct.mp4"
check "and the killed download's folder is gone, the new file alone in place" json_check "$killed" '
assert sorted(os.listdir(out)) == [os.path.basename(result["downloads"][0]["filepath"])], os.listdir(out)
'

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
