#!/bin/bash
# korvane-cli tools: the download programs as the program finds them, with the real
# yt-dlp and FFmpeg, then on a PATH of stand-ins that are missing, mute or too old.
# Usage: tools_command_test.sh PATH-TO-korvane-cli
set -u
cli=$1
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
names() { json "$1" '[t["name"] for t in j]'; }
field() { json "$1" "next(t for t in j if t['name'] == '$2')['$3']"; }

"$cli" tools >"$work/real.json"
expect "real tools status" "$?" 0
expect "the four tools in order" "$(names "$work/real.json")" "['yt-dlp', 'ffmpeg', 'ffprobe', 'js-runtime']"
expect "the keys of each" "$(json "$work/real.json" 'list(j[0])')" "['name', 'path', 'source', 'version', 'advice']"
expect "yt-dlp's version as it prints it" "$(field "$work/real.json" yt-dlp version)" "$(yt-dlp --version)"
expect "yt-dlp's path" "$(field "$work/real.json" yt-dlp path)" "$(command -v yt-dlp)"
expect "found on PATH" "$(field "$work/real.json" yt-dlp source)" "path"
expect "FFmpeg's version" "$(field "$work/real.json" ffmpeg version)" \
  "$(ffmpeg -version | head -n1 | cut -d' ' -f3)"

# Stand-ins: no yt-dlp, an FFmpeg that answers nothing useful, a Node.js that is too old.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "not a version"\n' >"$work/bin/ffmpeg"
cp "$work/bin/ffmpeg" "$work/bin/ffprobe"
printf '#!/bin/sh\necho v18.19.0\n' >"$work/bin/node"
chmod +x "$work/bin/"*
PATH="$work/bin" "$cli" tools >"$work/odd.json"
expect "a missing yt-dlp fails the command" "$?" 1
expect "missing yt-dlp" "$(field "$work/odd.json" yt-dlp source)" "missing"
check "and says what to do" test -n "$(field "$work/odd.json" yt-dlp advice)"
expect "a mute FFmpeg has no version" "$(field "$work/odd.json" ffmpeg version)" ""
check "and is to be reinstalled" grep -q "did not answer with its version" <<<"$(field "$work/odd.json" ffmpeg advice)"
expect "Node.js 18 is not taken" "$(field "$work/odd.json" js-runtime source)" "missing"
check "and the advice names it" grep -q "Node.js 18.19.0 at $work/bin/node is older than 20" \
  <<<"$(field "$work/odd.json" js-runtime advice)"

"$cli" tools extra >/dev/null 2>&1
expect "an argument is a usage error" "$?" 2

exit $((failures > 0))
