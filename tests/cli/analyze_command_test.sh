#!/usr/bin/env bash
# korvane-cli analyze against the loopback media site: the JSON it prints and its exit statuses.
#   analyze_command_test.sh KORVANE_CLI MEDIA_SERVER_PY
set -euo pipefail
cli=$1
server_script=$2
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_media_site "$server_script"

status_of() { # expected status, arguments...
  local expected=$1
  shift
  local status=0
  "$cli" analyze "$@" >"$work/out" 2>"$work/err" || status=$?
  [[ $status -eq $expected ]] || { echo "  status $status, expected $expected; stderr: $(cat "$work/err")"; return 1; }
}

check "HLS master prints its qualities" status_of 0 "$site/hls/master.m3u8"
check "the qualities are 180p, 360p, Audio Only with selectors" /usr/bin/python3 - "$work/out" <<'PY'
import json, sys
info = json.load(open(sys.argv[1]))
labels = [q["label"] for q in info["qualities"]]
assert labels == ["180p", "360p", "Audio Only"], labels
assert info["qualities"][0]["height"] == 180 and info["qualities"][2]["height"] is None
assert info["qualities"][2]["media_type"] == "audio" and info["qualities"][0]["media_type"] == "video"
assert info["qualities"][1]["format_selector"].startswith("bestvideo[height=360]")
assert info["platform"] == "Generic" and info["is_playlist"] is False and info["entries"] == []
assert list(info) == ["url", "title", "platform", "duration", "channel", "thumbnail_url", "qualities",
                      "is_playlist", "playlist_title", "entries", "estimated_size"], list(info)
PY
check "a feed with --playlist prints flat entries" status_of 0 --playlist "$site/feed.xml"
check "the entries carry no qualities, the playlist those of its first entry" /usr/bin/python3 - "$work/out" <<'PY'
import json, sys
info = json.load(open(sys.argv[1]))
assert info["is_playlist"] is True and info["playlist_title"] == "Loopback feed", info["playlist_title"]
assert [e["title"] for e in info["entries"]] == ["Direct clip", "WebM clip"]
assert all(e["qualities"] == [] for e in info["entries"])
assert info["qualities"], "no qualities from the first entry"
PY
check "a plain WebM link prints its qualities" status_of 0 "$site/clip.webm"
check "a plain file link is offered as video, not audio only" /usr/bin/python3 - "$work/out" <<'PY'
import json, sys
info = json.load(open(sys.argv[1]))
labels = [q["label"] for q in info["qualities"]]
assert labels == ["Best available", "Audio Only"], labels
assert info["qualities"][0]["media_type"] == "video" and info["qualities"][0]["height"] is None
PY
check "a 404 fails with the engine's text" status_of 1 "$site/missing.mp4"
check "the engine's text reaches stderr" grep -q "404" "$work/err"
check "no URL is a usage error" status_of 2
check "two URLs are a usage error" status_of 2 "$site/a" "$site/b"
check "an unknown option is a usage error" status_of 2 --bogus "$site/a"
check "a blank URL fails before yt-dlp runs" status_of 1 " "
check "the blank URL's message" grep -q "The URL is empty." "$work/err"
check "--help succeeds" status_of 0 --help
check "--help shows the usage" grep -q "usage: korvane-cli analyze" "$work/out"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
