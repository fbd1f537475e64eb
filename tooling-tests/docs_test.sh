#!/usr/bin/env bash
# The documents keep to what can be checked:
#  - no command shown in README.md or HACKING.md (a line of an sh or console
#    block) names a version number, which would go stale at the next release;
#  - every -DNAME=VALUE they give names a cache variable of the build;
#  - NEWS begins with the notes of the version being built, dated, or
#    headed as unreleased until it is tagged;
#  - HACKING.md's layout describes every folder of the source tree and
#    names only paths that are there;
#  - a manual page takes its version from the build, never by hand;
#  - the exit statuses README.md and the manual page give are those the
#    end-to-end test expects;
#  - the output README.md and the manual page show is the program's.
# Usage: docs_test.sh SOURCE_DIR VERSION BUILD_DIR
set -u
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/../tests/lib.sh"
cd "$1" || exit 1
version=$2 cache=$3/CMakeCache.txt

# commands FILE: the lines of FILE's sh and console blocks, as "FILE:LINE: TEXT".
commands() {
    awk -v file="$1" '
        /^```/ { inside = !inside && ($0 ~ /^```(sh|console)$/); next }
        inside { print file ":" FNR ": " $0 }
    ' "$1"
}
for doc in README.md HACKING.md; do
    [ -f "$doc" ] || { fail "$doc is missing"; continue; }
    [ -n "$(commands "$doc")" ] || fail "$doc shows no command"
    while IFS= read -r line; do
        fail "a command names a version number: $line"
    done < <(commands "$doc" | grep -E '[0-9]+\.[0-9]+')
done

# -DNAME=VALUE, wherever the documents give it: NAME is in the build's cache,
# as every option and cache variable the build defines is.
if [ -f "$cache" ]; then
    for doc in README.md HACKING.md; do
        while IFS= read -r name; do
            [ -n "$name" ] || continue
            grep -q "^$name:" "$cache" || fail "$doc gives -D$name=, which is no cache variable of the build"
        done < <(grep -oE -- '-D[A-Za-z_][A-Za-z0-9_]*=' "$doc" | sed 's/^-D//; s/=$//' | sort -u)
    done
else
    fail "the build's cache is missing: $cache"
fi

newest=$(grep -m 1 '^\* Noteworthy changes in release ' NEWS)
[[ $newest =~ ^\*\ Noteworthy\ changes\ in\ release\ ([^ ]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2}|unreleased)\) ]] ||
    fail "NEWS has no release heading with a date or (unreleased): '$newest'"
[ "${BASH_REMATCH[1]:-}" = "$version" ] || fail "NEWS begins with '$newest', not with the notes for $version"

# The board that README.md and the manual page show as the program's
# output is the one tests/expected_output.txt holds, byte for byte.
expected=tests/expected_output.txt
if [ -f "$expected" ]; then
    readme_board=$(awk '/^```console$/ { inside = 1; next } inside && /^```/ { exit } inside && !/^\$ / { print }' README.md)
    [ "$readme_board" = "$(cat "$expected")" ] ||
        fail "README.md's example output is not $expected: $readme_board"
    for page in *.[1-9].in; do
        [ -f "$page" ] || continue
        page_board=$(awk '$0 == ".SH EXAMPLES" { section = 1 } section && $0 == ".EX" { inside = 1; next } inside && $0 == ".EE" { exit } inside && !/^\$ / { print }' "$page" | sed 's/\\-/-/g')
        [ "$page_board" = "$(cat "$expected")" ] ||
            fail "$page's EXAMPLES output is not $expected: $page_board"
    done
fi

# The exit statuses: README.md's "Exit status" list, each manual page's
# EXIT STATUS section and the numbers the end-to-end test expects are one set.
test_statuses=$(sed -n 's/.*\bexpect "[^"]*" \([0-9][0-9]*\) .*/\1/p' tests/cli_test.sh | sort -u | paste -s -d ' ')
# shellcheck disable=SC2016 # the backquotes are Markdown's
readme_statuses=$(sed -n '/^## Exit status$/,/^## /s/^- `\([0-9][0-9]*\)`.*/\1/p' README.md | sort -u | paste -s -d ' ')
[ -n "$test_statuses" ] || fail "tests/cli_test.sh expects no exit status"
[ "$readme_statuses" = "$test_statuses" ] ||
    fail "README.md gives the exit statuses '$readme_statuses', the end-to-end test expects '$test_statuses'"
for page in *.[1-9].in; do
    [ -f "$page" ] || continue
    page_statuses=$(awk '/^\.SH / { s = ($0 == ".SH EXIT STATUS") } s && prev == ".TP" && /^\.B [0-9]+$/ { print $2 } { prev = $0 }' "$page" |
        sort -u | paste -s -d ' ')
    [ "$page_statuses" = "$test_statuses" ] ||
        fail "$page gives the exit statuses '$page_statuses', the end-to-end test expects '$test_statuses'"
    # The version comes from the build; one written by hand goes stale.
    th=$(grep -m 1 '^\.TH ' "$page")
    [[ $th == *@PROJECT_VERSION@* ]] || fail "$page's .TH line does not take its version from the build (@PROJECT_VERSION@): $th"
    [[ ! $th =~ [0-9]+\.[0-9]+ ]] || fail "$page's .TH line names a version by hand: $th"
done

# The layout describes folders, and names only the files a maintainer must
# know: every folder that holds a file is described (itself or a folder
# above it), and every path it names exists. In a git checkout, the files
# are the tracked ones and a named file must be tracked; anywhere else (an
# unpacked tarball), the files are those present.
# A line's first word is its path; a folder's ends in /.
layout=$(awk '/^## /{ layout = ($0 == "## Layout") } layout && /^```/ { block = !block; next } layout && block { print $1 }' HACKING.md)
[ -n "$layout" ] || fail "HACKING.md has no layout block"
if [ -e .git ] && ! command -v git >/dev/null; then
    skipped "the layout against the tracked files: git is not installed (Debian: git); the files present are used"
fi
if [ -e .git ] && command -v git >/dev/null; then
    files=$(git -c safe.directory="$PWD" ls-files) || fail "git cannot list the tracked files"
else
    files=$(find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
fi
folders=$(grep '/$' <<<"$layout")
while IFS= read -r folder; do
    [ -n "$folder" ] || continue
    awk -v folder="$folder/" 'index(folder, $0) == 1 { found = 1 } END { exit !found }' <<<"$folders" ||
        fail "HACKING.md's layout does not describe $folder/"
done < <(grep / <<<"$files" | sed 's|/[^/]*$||' | sort -u)
while IFS= read -r path; do
    # A folder is there when a file is in it.
    awk -v path="$path" '$0 == path || (path ~ /\/$/ && index($0, path) == 1) { found = 1 } END { exit !found }' \
        <<<"$files" && continue
    fail "HACKING.md's layout names $path, which is not here"
done <<<"$layout"

finish
