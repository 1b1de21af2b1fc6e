#!/bin/bash
# The file-tool commands under awkward input: spellings of one folder, roots that are not
# folders, nested roots, links, old dates, stale temporaries, copies the trash refuses,
# and a run stopped by a signal. Usage: file_commands_test.sh PATH-TO-korvane-cli
set -u
cli=$1
# shellcheck source=tests/cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

files_under() { (cd "$1" && find . \( -type f -o -type l \) | sort | tr '\n' ' '); }

# --- An exclusion spelled relative, "./" or absolute protects the same folder ----------
for spelling in 'd7/r/keep' './d7/r/keep' "$work/x/d7/r/keep" 'd7/r/../r/keep/'; do
    rm -rf "$work/x" "$HOME/.local/share/Trash"
    mkdir -p "$work/x/d7/r/keep"
    printf 'same' >"$work/x/d7/r/keep/a.txt"
    printf 'same' >"$work/x/d7/r/keep/b.txt"
    printf 'same' >"$work/x/d7/r/c.txt"
    (cd "$work/x" && "$cli" duplicates --category txt --exclude "$spelling" --delete d7/r >"$work/dup.json")
    expect "duplicates excluding $spelling: status" "$?" 0
    expect "duplicates excluding $spelling: kept" "$(files_under "$work/x/d7/r")" "./c.txt ./keep/a.txt ./keep/b.txt "

    # The organizers, from another folder, with the root spelled differently again.
    mkdir -p "$work/x/d7/r/keep/sub"
    printf 'zip' >"$work/x/d7/r/keep/sub/k.zip"
    printf 'zip' >"$work/x/d7/r/m.zip"
    (cd "$work/x" && "$cli" organize-files --category zip --exclude "$spelling" --destination out ./d7/r/../r \
        >"$work/org.json")
    expect "organize-files excluding $spelling: status" "$?" 0
    expect "organize-files excluding $spelling: moved" "$(files_under "$work/x/out")" "./Zip/m.zip "
    [ -f "$work/x/d7/r/keep/sub/k.zip" ] || fail "organize-files excluding $spelling moved a protected file"
done

# --- A root that is missing or not a folder: exit 1 naming it, nothing made -------------
mkdir -p "$work/roots/real"
printf 'x' >"$work/roots/file.jpg"
for bad in "$work/roots/missing" "$work/roots/file.jpg"; do
    while read -r name args; do
        # shellcheck disable=SC2086 # the arguments are words on purpose
        "$cli" $name $args "$work/roots/real" "$bad" >"$work/bad.out" 2>"$work/bad.err"
        expect "$name with root $bad: status" "$?" 1
        grep -qF -- "$bad" "$work/bad.err" || fail "$name does not name $bad: $(cat "$work/bad.err")"
        [ -s "$work/bad.out" ] && fail "$name printed a result for a bad root: $(cat "$work/bad.out")"
    done <<EOF_COMMANDS
duplicates
small-images
organize-files --destination $work/roots/dst
organize-images --destination $work/roots/dst
compress --out $work/roots/compressed
EOF_COMMANDS
done
[ -e "$work/roots/compressed" ] && fail "compress made its output folder for a bad root"
[ -e "$work/roots/dst" ] && fail "an organizer made its destination for a bad root"

# --- A root given twice or inside another is walked once --------------------------------
mkdir -p "$work/n/src/sub"
printf 'a' >"$work/n/src/a.zip"
printf 'b' >"$work/n/src/sub/b.zip"
(cd "$work/n" && "$cli" organize-files --destination dst src src/sub src >"$work/nested.json")
expect "nested roots: status" "$?" 0
expect "nested roots: result" "$(json "$work/nested.json" 'j["processed"], j["errors"]')" "(2, [])"

# --- The first second of 1970, a link to nothing, our own temporaries --------------------
mkdir -p "$work/e/src" "$work/e/dst/Photos"
printf 'old' >"$work/e/src/epoch.jpg"
touch -d '@0' "$work/e/src/epoch.jpg"
ln -s "$work/e/src/nowhere.jpg" "$work/e/src/dangling.jpg"
printf 'half' >"$work/e/src/.korvane_move_1_0123456789ab.part"
printf 'half' >"$work/e/src/.korvane_compress_0123456789ab.jpg"
# A partial left in the destination by a run that has ended, and one of a live process.
sleep 60 &
live=$!
( exit 0 ) &
dead=$!
wait "$dead"
printf 'stale' >"$work/e/dst/Photos/.korvane_move_${dead}_0123456789ab.part"
printf 'busy' >"$work/e/dst/Photos/.korvane_move_${live}_0123456789ab.part"
"$cli" organize-files --preview --destination "$work/e/dst" "$work/e/src" >"$work/epoch-plan.json"
expect "dangling link preview: status" "$?" 0
expect "dangling link preview: planned" "$(json "$work/epoch-plan.json" 'j["total_files"]')" 1
expect "dangling link preview: skipped" \
    "$(json "$work/epoch-plan.json" '[s.split(": ")[0] for s in j["skipped"]]')" "['$work/e/src/dangling.jpg']"
"$cli" organize-images --period year_only --destination "$work/e/images" "$work/e/src" >"$work/epoch.json"
expect "epoch image: status" "$?" 0
year=$(date -d '@0' +%Y)
[ -f "$work/e/images/$year/epoch.jpg" ] || fail "the 1970 image was not organized: $(files_under "$work/e")"
"$cli" organize-files --category photos --destination "$work/e/dst" "$work/e/images" >"$work/stale.json"
expect "stale partial: status" "$?" 0
[ -e "$work/e/dst/Photos/.korvane_move_${dead}_0123456789ab.part" ] && fail "a stale partial was left"
[ -e "$work/e/dst/Photos/.korvane_move_${live}_0123456789ab.part" ] || fail "a live process's partial was removed"
[ -e "$work/e/src/.korvane_move_1_0123456789ab.part" ] || fail "a temporary was taken as a source"
[ -e "$work/e/src/.korvane_compress_0123456789ab.jpg" ] || fail "a compression temporary was taken as a source"
kill "$live"

# --- duplicates --delete: each copy the trash refused is listed, and the status is 1 -----
mkdir -p "$work/t"
printf 'same' >"$work/t/a.txt"
printf 'same' >"$work/t/b.txt"
printf 'not a folder' >"$work/blocker"
XDG_DATA_HOME="$work/blocker/data" "$cli" duplicates --category txt --delete "$work/t" >"$work/refused.json"
expect "refused trash: status" "$?" 1
expect "refused trash: counts" "$(json "$work/refused.json" 'j["deleted"]["moved"], j["deleted"]["failed"]')" "(0, 1)"
expect "refused trash: listed" \
    "$(json "$work/refused.json" 'j["deleted"]["failures"][0].split(": ")[0] in (sys.argv[3], sys.argv[4])' \
        "$work/t/a.txt" "$work/t/b.txt")" True
expect "refused trash: both kept" "$(files_under "$work/t")" "./a.txt ./b.txt "
expect "refused trash: no group refused" "$(json "$work/refused.json" 'j["deleted"]["refused"]')" "[]"

# Look-alikes are other files: trashing them is asked for with --delete, never alone.
"$cli" duplicates --category txt --delete-lookalikes "$work/t" >/dev/null 2>"$work/usage"
expect "look-alikes without --delete: status" "$?" 2
grep -q -- "--delete-lookalikes goes with --delete" "$work/usage" || fail "no reason given: $(cat "$work/usage")"

# --- Names that are not UTF-8 are handled by their bytes and shown with U+FFFD -----------
mkdir -p "$work/u/src"
latin=$(printf 'caf\xe9.zip')
broken=$(printf 'b\xff.zip')
printf 'same' >"$work/u/src/$latin"
printf 'same' >"$work/u/src/$broken"
"$cli" duplicates --category zip "$work/u/src" >"$work/u-dup.json"
expect "raw names: duplicates status" "$?" 0
expect "raw names: one group of two" "$(json "$work/u-dup.json" '[len(g["files"]) for g in j["groups"]]')" "[2]"
expect "raw names: shown with U+FFFD" \
    "$(json "$work/u-dup.json" 'ascii(sorted(f["path"].rsplit("/", 1)[1] for f in j["groups"][0]["files"]))')" \
    "['b\ufffd.zip', 'caf\ufffd.zip']"
"$cli" organize-files --category zip --destination "$work/u/dst" "$work/u/src" >"$work/u-org.json"
expect "raw names: organize status" "$?" 0
expect "raw names: organized" "$(json "$work/u-org.json" 'j["processed"], j["errors"]')" "(2, [])"
[ -f "$work/u/dst/Zip/$latin" ] && [ -f "$work/u/dst/Zip/$broken" ] ||
    fail "raw names lost their bytes: $(ls "$work/u/dst/Zip" | od -c | head -3)"

# --- SIGINT and SIGTERM end a run cleanly with the JSON of what was done -----------------
# A named pipe among the images holds the scan on its header until the test writes to
# it, so the signal lands in the middle of the run.
for case in INT:130 TERM:143; do
    signal=${case%%:*}
    status=${case##*:}
    rm -rf "$work/s"
    mkdir -p "$work/s/src"
    printf 'x' >"$work/s/src/a.png"
    mkfifo "$work/s/src/held.png"
    "$cli" small-images --move --destination "$work/s/dst" "$work/s/src" >"$work/s.json" 2>"$work/s.err" &
    run=$!
    sleep 1
    kill -0 "$run" 2>/dev/null || fail "SIG$signal: the run ended before the signal"
    kill "-$signal" "$run"
    sleep 0.2
    # Opening the pipe for writing lets the held read go on (and ends at once if nothing
    # reads it any more).
    timeout 5 bash -c ': >"$1"' _ "$work/s/src/held.png"
    wait "$run"
    expect "SIG$signal: status" "$?" "$status"
    expect "SIG$signal: interrupted" "$(json "$work/s.json" 'j["interrupted"], j["files_moved"]')" "(True, 0)"
    [ -z "$(find "$work/s" -name '.korvane_*')" ] || fail "SIG$signal left temporaries: $(find "$work/s" -name '.korvane_*')"
done

[ "$failures" -eq 0 ] && echo "all file command checks passed"
exit $((failures > 0))
