#!/usr/bin/env bash
# Several korvane-cli processes at once over one database and one download folder: none
# fails on the other's lock, no write is lost, no download takes another's file.
#   concurrent_processes_test.sh KORVANE_CLI MEDIA_SERVER_PY
set -euo pipefail
cli=$1
server_script=$2
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_media_site "$server_script"

count_rows() { # database, SQL
  /usr/bin/python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' "$1" "$2"
}

# Two processes creating the database of a fresh home at once: both start, both writes
# land. Without a busy time-out one of them usually fails with "database is locked".
for round in 1 2 3 4 5; do
  export HOME="$work/fresh-$round"
  mkdir -p "$HOME"
  "$cli" library create "first $round" --offline >"$work/a.out" 2>"$work/a.err" &
  first=$!
  "$cli" library create "second $round" --offline >"$work/b.out" 2>"$work/b.err" &
  second=$!
  status_a=0 status_b=0
  wait "$first" || status_a=$?
  wait "$second" || status_b=$?
  expect "fresh home $round: first process" "$status_a $(cat "$work/a.err")" "0 "
  expect "fresh home $round: second process" "$status_b $(cat "$work/b.err")" "0 "
  # Both processes make Favorites and Watch Later if missing; they must exist once each.
  expect "fresh home $round: both playlists stored, the defaults once" \
    "$(count_rows "$HOME/.korvane_media_manager/korvane_media_manager.db" \
      "SELECT group_concat(kind || '=' || n, ' ') FROM (SELECT kind, COUNT(*) AS n FROM media_playlists GROUP BY kind ORDER BY kind)")" \
    "custom=2 favorites=1 watch_later=1"
done

# Two files of the same name from different places, into one folder at once: each is
# completed with its own content under its own name. Before, one was lost and both said
# completed.
mkdir -p "$work/site/a" "$work/site/b"
cp "$work/site/direct.mp4" "$work/site/a/video.mp4"
cp "$work/site/noise.mp4" "$work/site/b/video.mp4"
export HOME="$work/same-name"
mkdir -p "$HOME"
same_name_round() { # round: two processes at once, then one process with both URLs
  local out="$work/same-$1"
  "$cli" download --out "$out" "$site/a/video.mp4" >"$work/a.json" 2>/dev/null &
  local first=$!
  "$cli" download --out "$out" "$site/b/video.mp4" >"$work/b.json" 2>/dev/null &
  local second=$!
  wait "$first" && wait "$second" || return 1
  "$cli" download --out "$out" "$site/a/video.mp4" "$site/b/video.mp4" >"$work/ab.json" 2>/dev/null || return 1
  /usr/bin/python3 - "$out" "$work/site" "$work/a.json" "$work/b.json" "$work/ab.json" <<'PY'
import hashlib, json, os, sys
out, site = sys.argv[1], sys.argv[2]
records = [r for name in sys.argv[3:] for r in json.load(open(name))["downloads"]]
digest = lambda path: hashlib.sha256(open(path, "rb").read()).hexdigest()
assert all(r["status"] == "completed" for r in records), records
paths = [r["filepath"] for r in records]
assert len(set(paths)) == 4, paths
assert sorted(os.listdir(out)) == sorted(os.path.basename(p) for p in paths), (os.listdir(out), paths)
for r in records:
    assert os.path.getsize(r["filepath"]) == r["file_size"], r
# yt-dlp may rewrite the container, so the content is told apart by size class: the noise
# file is megabytes, the direct one is not.
big = sorted(r["url"].endswith("/b/video.mp4") for r in records if r["file_size"] > 1000000)
assert big == [True, True], records
PY
}
for round in 1 2 3; do
  check "two downloads of video.mp4 into one folder, round $round" same_name_round "$round"
done

# Six downloads in six processes at once into one home: every completed download leaves
# its history row.
export HOME="$work/six"
mkdir -p "$HOME"
pids=()
for n in 1 2 3 4 5 6; do
  "$cli" download --out "$work/six-out" "$site/direct.mp4" >"$work/six-$n.json" 2>"$work/six-$n.err" &
  pids+=($!)
done
six_failed=0
for pid in "${pids[@]}"; do wait "$pid" || six_failed=$((six_failed + 1)); done
check "six concurrent downloads all complete" test "$six_failed" -eq 0
expect "six downloads, six distinct files" "$(find "$work/six-out" -type f | wc -l)" 6
expect "six downloads, six history rows" \
  "$(count_rows "$HOME/.korvane_media_manager/korvane_media_manager.db" 'SELECT COUNT(*) FROM download_history')" 6
check "no staging folder is left" test -z "$(find "$work/six-out" "$work"/same-* -name '.korvane_download_*')"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
