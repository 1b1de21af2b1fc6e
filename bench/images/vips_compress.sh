#!/usr/bin/env bash
# The same work through the vips command line, one process per picture.
#   vips_compress.sh CORPUS OUT PARALLEL
set -euo pipefail
corpus=$1 out=$2 parallel=$3
mkdir -p "$out"
find "$corpus" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.webp' \) -print0 |
  OUT="$out" xargs -0 -P "$parallel" -I{} sh -c '
    f="$1"; name=$(basename "$f"); stem=${name%.*}
    case "$name" in
      *.webp|*.WEBP) target="$OUT/$stem.webp[Q=85]" ;;
      *) target="$OUT/$stem.jpg[Q=85,optimize_coding]" ;;
    esac
    vips thumbnail "$f" "$target" 1920 --height 1080 --size down' _ {}
