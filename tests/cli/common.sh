# Sourced by the command-line tests, after their shell options: a scratch folder that goes
# at exit, a scratch home, the loopback media site for the commands that fetch, and the
# checks.
# shellcheck shell=bash

work=$(mktemp -d)
server_pid=
passes=0
failures=0

cleanup() {
  if [[ -n "$server_pid" ]]; then
    exec 3>&- || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The commands run against a scratch home, so no test reads or writes the user's own
# database, settings or trash.
export HOME="$work/home"
mkdir -p "$HOME"

start_media_site() { # MEDIA_SERVER_PY: serves $work/site; sets $site, or ends the test
  # The site ends when its standard input closes; the pipe is held open on fd 3.
  mkfifo "$work/server-in"
  /usr/bin/python3 "$1" --root "$work/site" <"$work/server-in" >"$work/port" &
  server_pid=$!
  exec 3>"$work/server-in"
  for _ in $(seq 600); do
    [[ -s "$work/port" ]] && break
    sleep 0.1
  done
  local port
  port=$(head -n1 "$work/port")
  [[ -n "$port" ]] || { echo "the media site did not start"; exit 1; }
  site="http://127.0.0.1:$port"
}

check() { # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

json() { # FILE EXPRESSION [ARG]: the Python expression over the parsed JSON as `j`
  python3 -c 'import json,sys; j=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$@"
}

expect() { # description actual expected
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
