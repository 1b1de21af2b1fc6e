#!/bin/bash
# The update check from the command line against the loopback update server: the JSON it
# prints, its exit statuses, the environment override and --version.
# Usage: check_update_command_test.sh PATH-TO-korvane-cli UPDATE_SERVER_PY
set -u
cli=$1
update_server=$2
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The server ends when its standard input closes; the pipe is held open on fd 3.
mkfifo "$work/server-in"
/usr/bin/python3 "$update_server" "$work/requests.log" <"$work/server-in" >"$work/port" &
server_pid=$!
exec 3>"$work/server-in"
for _ in $(seq 100); do
  [[ -s "$work/port" ]] && break
  sleep 0.1
done
port=$(head -n1 "$work/port")
[[ -n "$port" ]] || { echo "the update server did not start"; exit 1; }
endpoint() { echo "http://127.0.0.1:$port/$1/api/latest-update/"; }

version=$("$cli" --version)
expect "--version status" "$?" 0
[[ "$version" =~ ^korvane-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"
current=${version#korvane-cli }

KORVANE_UPDATE_URL=$(endpoint release/99.0.0) "$cli" check-update >"$work/newer.json"
expect "newer status" "$?" 0
expect "newer current" "$(json "$work/newer.json" 'j["current"]')" "$current"
expect "newer latest" "$(json "$work/newer.json" 'j["latest"]')" 99.0.0
expect "newer has_update" "$(json "$work/newer.json" 'j["has_update"]')" True
expect "newer update_file" "$(json "$work/newer.json" 'j["update_file"]')" https://korvane.example/download/99.0.0
expect "newer keys" "$(json "$work/newer.json" 'list(j)')" "['current', 'latest', 'has_update', 'update_file']"

KORVANE_UPDATE_URL=$(endpoint "release/v$current") "$cli" check-update >"$work/same.json"
expect "same status" "$?" 0
expect "same has_update" "$(json "$work/same.json" 'j["has_update"]')" False

# A failed check prints nothing on standard output and says on standard error that it
# failed, and why.
while read -r answer reason; do
  KORVANE_UPDATE_URL=$(endpoint "answer/$answer") "$cli" check-update >"$work/failed.json" 2>"$work/err"
  expect "$answer status" "$?" 1
  [ -s "$work/failed.json" ] && fail "$answer printed a result: $(cat "$work/failed.json")"
  grep -q "update check failed: .*$reason" "$work/err" || fail "$answer: no reason on standard error: $(cat "$work/err")"
done <<'ANSWERS'
status_500 500
not_json not JSON
not_object not a JSON object
data_not_object no "data" object
missing_file no version or no update file
javascript_url refused release address
huge
ANSWERS

# Plain http beyond this machine is refused before any request.
KORVANE_UPDATE_URL="http://updates.korvane.example/api/latest-update/" "$cli" check-update >/dev/null 2>&1
expect "plain http status" "$?" 1

"$cli" check-update extra >/dev/null 2>&1
expect "extra argument status" "$?" 2

exit $((failures > 0))
