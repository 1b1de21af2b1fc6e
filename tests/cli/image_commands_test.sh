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

# Small images: a file whose size cannot be read is listed apart and never moved.
mkdir -p "$work/mixed"
png "$work/mixed/tiny.png" 12 12
head -c 5000000 /dev/urandom >"$work/mixed/random.jpg"
"$cli" small-images --destination "$work/mixed-small" --move "$work/mixed" >"$work/mixed.json"
expect "unreadable status" "$?" 0
expect "unreadable found" "$(json "$work/mixed.json" 'j["files_found"]')" 1
expect "unreadable moved" "$(json "$work/mixed.json" 'j["files_moved"]')" 1
expect "unreadable count" "$(json "$work/mixed.json" 'j["files_unreadable"]')" 1
expect "unreadable listed" "$(json "$work/mixed.json" 'j["unreadable"][0]["path"] == sys.argv[3]' "$work/mixed/random.jpg")" True
expect "unreadable not among the small" "$(json "$work/mixed.json" '[e["path"] for e in j["entries"]]')" "['$work/mixed/tiny.png']"
[ -f "$work/mixed/random.jpg" ] || fail "an unreadable file was moved"

# Compression into a folder that holds another photo of the same name: that photo goes
# to the trash, whole, before the output takes its place.
mkdir -p "$work/camera" "$work/pictures"
png "$work/camera/IMG_0001.png" 64 48
png "$work/pictures/IMG_0001.png" 30 20
other_sum=$(sha256sum <"$work/pictures/IMG_0001.png")
"$cli" compress --no-png-to-jpg --out "$work/pictures" "$work/camera" >"$work/trash.json"
expect "replace status" "$?" 0
expect "replaced output is the new one" "$(python3 -c 'import struct,sys; print(struct.unpack(">I", open(sys.argv[1],"rb").read()[16:20])[0])' "$work/pictures/IMG_0001.png")" 64
expect "the replaced photo is in the trash" "$(sha256sum <"$HOME/.local/share/Trash/files/IMG_0001.png")" "$other_sum"

# A working file of a killed run is cleared; one a live process holds stays.
mkdir -p "$work/again"
png "$work/again/a.png" 40 30
stale="$work/pictures/.korvane_compress_0123456789ab.png"
live="$work/pictures/.korvane_compress_fedcba987654.png"
printf 'half' >"$stale"
printf 'busy' >"$live"
flock --no-fork "$live" sleep 30 >/dev/null 2>&1 &
holder=$!
sleep 0.2
"$cli" compress --no-png-to-jpg --out "$work/pictures" "$work/again" >/dev/null
expect "stale run status" "$?" 0
[ -e "$stale" ] && fail "a stale working file was left"
[ -e "$live" ] || fail "a live process's working file was removed"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null

# An output folder inside the source is not walked again on the next run.
mkdir -p "$work/album"
png "$work/album/good.png" 50 40
"$cli" compress --no-png-to-jpg --out "$work/album/small" "$work/album" >/dev/null
"$cli" compress --no-png-to-jpg --out "$work/album/small" "$work/album" >"$work/album.json"
expect "nested output processed" "$(json "$work/album.json" 'j["processed"]')" 1
expect "nested outputs" "$(cd "$work/album/small" && ls | tr '\n' ' ')" "good.png "

# A header that declares 60000 x 60000 pixels fails that file alone, at once.
png_header() { # PATH WIDTH HEIGHT: a PNG whose header declares the frame, with no pixels
    python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))
PY
}
mkdir -p "$work/bomb"
png_header "$work/bomb/huge.png" 60000 60000
png "$work/bomb/fine.png" 20 20
"$cli" compress --png-to-jpg --out "$work/bomb-out" "$work/bomb" >"$work/bomb.json"
expect "bomb status" "$?" 1
expect "bomb processed" "$(json "$work/bomb.json" 'j["processed"]')" 1
expect "bomb error" "$(json "$work/bomb.json" '"megapixel limit" in j["errors"][0] and j["errors"][0].startswith(sys.argv[3])' "$work/bomb/huge.png: ")" True

# Flat pictures are no look-alikes; their exact copies are still duplicates.
mkdir -p "$work/flat"
solid() { # PATH WIDTH HEIGHT R G B
    python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h, r, g, b = sys.argv[1], *map(int, sys.argv[2:])
rows = b"".join(b"\0" + bytes((r, g, b)) * w for _ in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
}
solid "$work/flat/red.png" 32 32 255 0 0
solid "$work/flat/blue.png" 32 32 0 0 255
solid "$work/flat/green.png" 32 32 0 255 0
solid "$work/flat/white.png" 1600 1200 255 255 255
cp "$work/flat/red.png" "$work/flat/red copy.png"
"$cli" duplicates --category images "$work/flat" >"$work/flat.json"
expect "flat status" "$?" 0
expect "flat groups" "$(json "$work/flat.json" '[(g["match_type"], sorted(f["path"].split("/")[-1] for f in g["files"])) for g in j["groups"]]')" "[('hash', ['red copy.png', 'red.png'])]"

# The image library (libvips and what it brings) is loaded for pictures only: a scan of
# plain files starts without it.
mkdir -p "$work/plain"
printf 'same words' >"$work/plain/a.txt"
printf 'same words' >"$work/plain/b.txt"
LD_DEBUG=files "$cli" duplicates --category all --no-perceptual "$work/plain" >"$work/plain.json" 2>"$work/plain.libs"
expect "plain scan status" "$?" 0
expect "plain scan groups" "$(json "$work/plain.json" 'len(j["groups"])')" 1
grep -q 'korvane_images' "$work/plain.libs" && fail "a scan of plain files loaded the image library"
grep -q 'file=libvips' "$work/plain.libs" && fail "a scan of plain files loaded libvips"
# Nor does an exact scan of pictures: copies are the same bytes, whose pixels decide
# nothing, and random bytes named .jpg are never handed to a decoder that would complain
# on the terminal.
mkdir -p "$work/exact"
head -c 3000 /dev/urandom >"$work/exact/noise.jpg"
cp "$work/exact/noise.jpg" "$work/exact/noise copy.jpg"
cp "$work/flat/red.png" "$work/exact/red.png"
cp "$work/flat/red.png" "$work/exact/red again.png"
LD_DEBUG=files "$cli" duplicates --category all --no-perceptual "$work/exact" >"$work/exact.json" 2>"$work/exact.libs"
expect "exact picture scan status" "$?" 0
expect "exact picture scan groups" "$(json "$work/exact.json" 'len(j["groups"])')" 2
grep -q 'file=libvips' "$work/exact.libs" && fail "an exact scan of pictures loaded libvips"
"$cli" duplicates --category all --no-perceptual "$work/exact" >/dev/null 2>"$work/exact.err"
expect "exact picture scan prints nothing on standard error" "$(cat "$work/exact.err")" ""
LD_DEBUG=files "$cli" compress --no-png-to-jpg --out "$work/lazy-out" "$work/again" >/dev/null 2>"$work/lazy.libs"
expect "picture run status" "$?" 0
grep -q 'file=libvips' "$work/lazy.libs" || fail "compressing a picture did not load libvips"

# Without the image library beside it the program still runs: pictures fail by name, a
# scan of plain files is unchanged.
mkdir -p "$work/alone"
cp "$cli" "$work/alone/korvane-cli"
"$work/alone/korvane-cli" compress --no-png-to-jpg --out "$work/alone-out" "$work/again" >"$work/alone.json" 2>"$work/alone.err"
expect "no library status" "$?" 1
expect "no library error" "$(json "$work/alone.json" 'j["errors"][0] == sys.argv[3]' "$work/again/a.png: the image library could not be started")" True
grep -q "the image library could not be loaded" "$work/alone.err" || fail "the missing image library was not logged: $(cat "$work/alone.err")"
"$work/alone/korvane-cli" duplicates --category all --no-perceptual "$work/plain" >"$work/alone-plain.json" 2>/dev/null
expect "no library plain scan" "$(cmp -s "$work/plain.json" "$work/alone-plain.json" && echo same)" same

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
