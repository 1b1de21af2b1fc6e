#!/bin/bash
# The compress and small-images commands end to end: real pictures, the JSON they print
# and their exit statuses. Usage: image_commands_test.sh PATH-TO-korvane-cli
set -u
cli=$1
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

png() { # PATH WIDTH HEIGHT: a striped RGB picture, written with the standard library only
    python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 7 % 256, y * 5 % 256, (x + y) % 256))
                for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
}

magic() { head -c 2 "$1" | od -An -tx1 | tr -d ' \n'; }

mkdir -p "$work/src/a" "$work/src/b"
png "$work/src/a/photo.png" 300 200
png "$work/src/b/photo.png" 40 30
printf 'not a picture' >"$work/src/a/broken.jpg"
size_sum=$(($(stat -c %s "$work/src/a/photo.png") + $(stat -c %s "$work/src/b/photo.png") + 13))

# The estimate: the quality share of the sizes; nothing is written.
"$cli" compress --preview --quality 60 --out "$work/out" "$work/src" >"$work/preview.json" 2>"$work/err"
expect "preview status" "$?" 0
expect "preview files" "$(json "$work/preview.json" 'j["total_files"]')" 3
expect "preview original" "$(json "$work/preview.json" 'j["original_size"]')" "$size_sum"
[ -e "$work/out" ] && fail "a preview made the output folder"
[ -s "$work/err" ] && fail "progress on standard error without a terminal: $(cat "$work/err")"

# Converted to JPEG, resized, two namesakes kept apart; the broken file fails the status.
"$cli" compress --png-to-jpg --resize --max-width 150 --max-height 150 --out "$work/out" "$work/src" \
    >"$work/run.json" 2>/dev/null
expect "run status" "$?" 1
expect "run processed" "$(json "$work/run.json" 'j["processed"]')" 2
expect "run failure listed" "$(json "$work/run.json" 'j["errors"][0].startswith(sys.argv[3])' "$work/src/a/broken.jpg: ")" True
expect "outputs" "$(cd "$work/out" && ls | tr '\n' ' ')" "photo.jpg photo_1.jpg "
for f in "$work/out"/*.jpg; do expect "$f is JPEG" "$(magic "$f")" ffd8; done
[ -f "$work/src/a/photo.png" ] || fail "a source was touched"

# Without conversion a PNG stays PNG.
rm "$work/src/a/broken.jpg"
"$cli" compress --no-png-to-jpg --out "$work/png" "$work/src/a" >"$work/png.json"
expect "png status" "$?" 0
expect "png stays png" "$(magic "$work/png/photo.png")" 8950

# Small images: within both limits, moved under free names.
mkdir -p "$work/pics/one" "$work/pics/two"
png "$work/pics/one/icon.png" 16 16
png "$work/pics/two/icon.png" 24 24
png "$work/pics/wide.png" 501 10
"$cli" small-images --destination "$work/small" "$work/pics" >"$work/scan.json"
expect "scan status" "$?" 0
expect "scan found" "$(json "$work/scan.json" 'j["files_found"]')" 2
expect "scan walked" "$(json "$work/scan.json" 'j["files_walked"]')" 3
[ -e "$work/small" ] && fail "a scan without --move moved something"
"$cli" small-images --max-width 500 --max-height 400 --destination "$work/small" --move "$work/pics" >"$work/move.json"
expect "move status" "$?" 0
expect "moved" "$(json "$work/move.json" 'j["files_moved"]')" 2
expect "moved names" "$(cd "$work/small" && ls | tr '\n' ' ')" "icon.png icon_1.png "
[ -f "$work/pics/wide.png" ] || fail "a picture over the width limit moved"

# Bad command lines.
"$cli" compress --quality 0 --out "$work/x" "$work/src" >/dev/null 2>&1
expect "quality 0" "$?" 2
"$cli" compress "$work/src" >/dev/null 2>&1
expect "no --out" "$?" 2
"$cli" small-images --move "$work/pics" >/dev/null 2>&1
expect "move without destination" "$?" 2
"$cli" small-images --help >/dev/null
expect "help" "$?" 0

[ "$failures" -eq 0 ] && echo "image commands: all passed"
exit "$failures"
