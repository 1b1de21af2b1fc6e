#!/bin/sh
# Rebuilds logo.ico from logo.svg. Every size is rasterised from the vector drawing on
# its own (rather than scaled down from the largest) so the small ones stay sharp.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=""
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/logo.svg" -o "$work/logo-$size.png"
    pngs="$pngs $work/logo-$size.png"
done
# shellcheck disable=SC2086  # the list of file names is meant to split
convert $pngs "$here/logo.ico"
