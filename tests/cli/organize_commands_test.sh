#!/bin/bash
# The organizer commands end to end: a real tree, the JSON they print and their exit
# statuses. Usage: organize_commands_test.sh PATH-TO-korvane-cli
set -u
cli=$1
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

mkdir -p "$work/src/a" "$work/src/b" "$work/dst/Zip"
printf 'one' >"$work/src/a/photo.jpg"
printf 'two' >"$work/src/b/photo.jpg"
printf 'zip' >"$work/src/a/ARCHIVE.ZIP"
printf 'old' >"$work/dst/Zip/ARCHIVE.ZIP"
printf 'pdf' >"$work/src/a/notes.pdf"
touch -d '2023-08-15 12:00' "$work/src/a/photo.jpg" "$work/src/b/photo.jpg"

# A preview moves nothing and prints the plan.
"$cli" organize-files --preview --destination "$work/dst" "$work/src/a" "$work/src/b" >"$work/plan.json" 2>"$work/err"
expect "preview status" "$?" 0
expect "preview total" "$(json "$work/plan.json" 'j["total_files"]')" 3
expect "preview counts" "$(json "$work/plan.json" 'j["categories"]')" "{'Photos': 2, 'Zip': 1}"
[ -f "$work/src/a/photo.jpg" ] || fail "a preview moved a file"
[ -s "$work/err" ] && fail "progress on standard error without a terminal: $(cat "$work/err")"

# Only the chosen category moves; namesakes get numbered names.
"$cli" organize-files --category photos --destination "$work/dst" "$work/src/a" "$work/src/b" >"$work/run.json"
expect "run status" "$?" 0
expect "run processed" "$(json "$work/run.json" 'j["processed"]')" 2
expect "run errors" "$(json "$work/run.json" 'j["errors"]')" "[]"
expect "first photo" "$(cat "$work/dst/Photos/photo.jpg")" one
expect "second photo" "$(cat "$work/dst/Photos/photo_1.jpg")" two
[ -f "$work/src/a/ARCHIVE.ZIP" ] || fail "an unchosen category moved"

# A failed file makes the status 1 and is listed as "path: reason".
printf 'in the way' >"$work/dst/Videos"
mkdir -p "$work/src/c"
printf 'v' >"$work/src/c/clip.mp4"
"$cli" organize-files --destination "$work/dst" "$work/src/a" "$work/src/c" >"$work/fail.json"
expect "failure status" "$?" 1
expect "failure processed" "$(json "$work/fail.json" 'j["processed"]')" 1
expect "failure listed" "$(json "$work/fail.json" 'j["errors"][0].startswith(sys.argv[3])' "$work/src/c/clip.mp4: ")" True
expect "old archive kept" "$(cat "$work/dst/Zip/ARCHIVE.ZIP")" old
expect "new archive numbered" "$(cat "$work/dst/Zip/ARCHIVE_1.ZIP")" zip

# Images by quarter, then again: already in place, so nothing is renamed.
"$cli" organize-images --period 3_months --destination "$work/sorted" "$work/dst/Photos" >"$work/images.json"
expect "images status" "$?" 0
[ -f "$work/sorted/2023/Jul-Sep/photo.jpg" ] && [ -f "$work/sorted/2023/Jul-Sep/photo_1.jpg" ] ||
    fail "images not in their quarter: $(find "$work/sorted" -type f)"
"$cli" organize-images --preview --period year_only --destination "$work/x" "$work/sorted" >"$work/iplan.json"
expect "image preview destination" "$(json "$work/iplan.json" 'sorted(m["destination"] for m in j["moves"])[0]')" \
    "$work/x/2023/photo.jpg"
"$cli" organize-images --period 3_months --destination "$work/sorted" "$work/sorted" >"$work/again.json"
expect "second run moves nothing" "$(json "$work/again.json" 'j["processed"], j["in_place"], j["bytes_moved"]')" \
    "(0, 2, 0)"
expect "second run leaves names" "$(find "$work/sorted" -type f | sort | xargs -n1 basename | tr '\n' ' ')" \
    "photo.jpg photo_1.jpg "

# Command-line mistakes are status 2; --help is status 0.
"$cli" organize-images --period weekly --destination "$work/x" "$work/sorted" >/dev/null 2>&1
expect "unknown period" "$?" 2
"$cli" organize-files --category nothing --destination "$work/x" "$work/src" >/dev/null 2>&1
expect "unknown category" "$?" 2
"$cli" organize-files "$work/src" >/dev/null 2>&1
expect "no destination" "$?" 2
"$cli" organize-images --help | grep -q -- '--period PERIOD'
expect "help" "$?" 0

[ "$failures" -eq 0 ] && echo "all organizer command checks passed"
exit $((failures > 0))
