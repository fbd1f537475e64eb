#!/usr/bin/env bash
# The documents keep to what can be checked:
#  - no command shown in README.md or HACKING.md (a line of an sh or console
#    block) names a version number, which would go stale at the next release;
#  - every -DNAME=VALUE they or NEWS give names a cache variable of the build;
#  - NEWS begins with the notes of the version being built, headed with a
#    date, debian/changelog's, or "(unreleased)", never on a tagged release;
#    debian/changelog has one entry for each version;
#  - HACKING.md's layout describes every folder of the source tree and
#    names only paths that are there;
#  - a manual page takes its version and date from the build, never by
#    hand, names the program it documents, and escapes every hyphen;
#  - an autopkgtest that may exit 77 is skippable;
#  - the exit statuses README.md and the manual page give are those the
#    end-to-end test expects;
#  - the output README.md and the manual page show is the program's;
#  - the facts listed below, where each is checked against its home.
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
    for doc in README.md HACKING.md NEWS; do
        while IFS= read -r name; do
            [ -n "$name" ] || continue
            grep -q "^$name:" "$cache" || fail "$doc gives -D$name=, which is no cache variable of the build"
        done < <(grep -oE -- '-D[A-Za-z_][A-Za-z0-9_]*=' "$doc" | sed 's/^-D//; s/=$//' | sort -u)
    done
else
    fail "the build's cache is missing: $cache"
fi

# The facts the documents state, each against its one home:
#  - the CMake minimum, cmake_minimum_required's, in README.md and
#    debian/control; the C++ standard, CMAKE_CXX_STANDARD's, in README.md;
#  - the test timeout's default, cmake/tests.cmake's, in README.md;
#  - the lengths README.md gives the program's two lines, those of
#    tests/expected_output.txt;
#  - the tests README.md and HACKING.md name, the build's.
# joined FILE: FILE's words on one line.
joined() { tr -s ' \n' '  ' <"$1"; }
minimum=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
stated=$(joined README.md | grep -oE 'CMake [0-9]+\.[0-9]+ or later' | sort -u)
[ "$stated" = "CMake $minimum or later" ] || fail "README.md gives the CMake minimum as '$stated', the build's is $minimum"
grep -qF "cmake (>= $minimum)," debian/control || fail "debian/control does not ask for cmake (>= $minimum), the build's minimum"
# The C++ standard, CMAKE_CXX_STANDARD's (tooling.flags checks that every
# file is compiled so), as README.md's prerequisites name it.
standard=$(sed -n 's/^set(CMAKE_CXX_STANDARD \([0-9]*\))$/\1/p' CMakeLists.txt)
stated=$(joined README.md | grep -oE 'A C[+][+][0-9]+ compiler' | grep -oE 'C\+\+[0-9]+' | sort -u | paste -s -d ' ')
[ "$stated" = "C++$standard" ] || fail "README.md names the C++ standard as '$stated', the build's is C++$standard"
timeout=$(sed -n 's/^set(mancala_board_timeout \([0-9]*\))$/\1/p' cmake/tests.cmake)
[ -n "$timeout" ] || fail "cmake/tests.cmake sets no default test timeout"
stated=$(joined README.md | grep -oE 'TIMEOUT`? seconds[ (,]+[0-9]+ by default' | grep -oE '[0-9]+' | sort -u)
[ "$stated" = "$timeout" ] || fail "README.md gives the test timeout's default as '$stated', cmake/tests.cmake's is $timeout"
# The releases and architectures CI checks, .ci/run's lists, are the
# systems README.md says are supported, and .gitlab-ci.yml's matrices: each
# release's image for the host gates, one image of the newest a further
# architecture.
releases=$(sed -n 's/^releases=(\(.*\))$/\1/p' .ci/run)
arches=$(sed -n 's/^arches=(\(.*\))$/\1/p' .ci/run | sed 's/:[a-z0-9]*//g')
supported=$(awk '/^## /{ p = ($0 == "## Supported systems") } p' README.md | tr -s ' \n' '  ')
for release in $releases; do
    [[ $supported == *"($release)"* ]] || fail "README.md's supported systems do not name $release, a release CI checks"
done
for arch in $arches; do
    [[ $supported =~ [\ ,]${arch}[\ ,.] ]] || fail "README.md's supported systems do not name $arch, an architecture CI checks"
done
matrices=$(/usr/bin/python3 -c 'import sys, yaml
jobs = yaml.safe_load(open(".gitlab-ci.yml"))
print(*jobs["gates"]["parallel"]["matrix"][0]["RELEASE"])
print(*[i for m in jobs["architectures"]["parallel"]["matrix"] for i in ([m["IMAGE"]] if isinstance(m["IMAGE"], str) else m["IMAGE"])])') ||
    fail ".gitlab-ci.yml's matrices cannot be read"
for release in $releases; do
    [[ " ${matrices%%$'\n'*} " == *" $release "* ]] || fail ".gitlab-ci.yml's gates job has no image of $release, a release CI checks"
done
images=$(tail -n 1 <<<"$matrices") newest=${releases##* } count=0
for image in $images; do
    count=$((count + 1))
    [[ $image == */debian:"$newest" ]] || fail ".gitlab-ci.yml's architectures job has $image, not an image of $newest"
done
[ "$count" -eq "$(wc -w <<<"$arches")" ] ||
    fail ".gitlab-ci.yml's architectures job has $count images, not one for each architecture CI checks: $arches"
# The diagnostic README.md shows is one the end-to-end test expects; the
# gates a document's .ci/run command names are gates of .ci/run.
# shellcheck disable=SC2016 # the backquotes are Markdown's
diagnostic=$(grep -oE '`mancala-board: write error: [^`]*`' README.md | tr -d '`')
if [ -z "$diagnostic" ] || ! grep -qF "\"$diagnostic\"" tests/cli_test.sh; then
    fail "README.md's diagnostic '$diagnostic' is none that tests/cli_test.sh expects"
fi
gates=$(bash .ci/run --list | awk '{ print $1 }')
for doc in README.md HACKING.md; do
    while read -r gate; do
        grep -qx -- "$gate" <<<"$gates" || fail "$doc runs the gate '$gate', which .ci/run does not have"
    done < <(commands "$doc" | sed -n 's/.*bash \.ci\/run \([a-z][a-z -]*\).*/\1/p' | sed 's/ *#.*//' | tr ' ' '\n' | sed '/^$/d')
done
lengths=$(awk '{ printf "%s%d", (NR > 1 ? " and " : ""), length }' tests/expected_output.txt)
[[ $(joined README.md) == *"lines are $lengths characters long"* ]] ||
    fail "README.md does not say that the two lines are $lengths characters long"
# A test's name is added literally, or a family's with a suffix (NAME.${...}).
for doc in README.md HACKING.md; do
    # shellcheck disable=SC2016 # the backquotes are Markdown's
    while IFS= read -r name; do
        grep -qE "add_test\(NAME ${name//./[.]}([.][$]| |$)" tests/CMakeLists.txt tooling-tests/CMakeLists.txt ||
            fail "$doc names the test $name, which the build does not add"
    done < <(grep -oE '`(mancala-board|tooling)\.[a-z_.-]*[a-z]`' "$doc" | tr -d '`' | sort -u)
done

newest=$(grep -m 1 '^\* Noteworthy changes in release ' NEWS)
[[ $newest =~ ^\*\ Noteworthy\ changes\ in\ release\ ([^ ]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2}|unreleased)\) ]] ||
    fail "NEWS has no release heading with a date or (unreleased): '$newest'"
[ "${BASH_REMATCH[1]:-}" = "$version" ] || fail "NEWS begins with '$newest', not with the notes for $version"
# A released version is dated in NEWS, on the day of its package's entry,
# and a commit tagged as the release is one.
dated=${BASH_REMATCH[2]:-}
changelog=$(date -u -d "$(dpkg-parsechangelog -S Date)" +%F) || fail "debian/changelog's date cannot be read"
[ "$dated" = unreleased ] || [ "$dated" = "$changelog" ] ||
    fail "NEWS dates $version $dated, debian/changelog's entry $changelog"
# Each version has one entry: a release finishes its version's, which the
# cycle began with.
repeated=$(dpkg-parsechangelog --all --format rfc822 | sed -n 's/^Version: //p' | sort | uniq -d)
[ -z "$repeated" ] || fail "debian/changelog has two entries for ${repeated//$'\n'/, }: a release finishes its version's entry (dch --release), it adds none"
tags=$(git -c safe.directory="$PWD" tag --points-at HEAD 2>/dev/null) || true
[ "$dated" != unreleased ] || ! grep -qx "v$version" <<<"$tags" ||
    fail "the commit tagged v$version has NEWS still headed (unreleased)"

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
    # The version and the date come from the build; written by hand, they go stale.
    th=$(grep -m 1 '^\.TH ' "$page")
    [[ $th == *@PROJECT_VERSION@* ]] || fail "$page's .TH line does not take its version from the build (@PROJECT_VERSION@): $th"
    [[ ! $th =~ [0-9]+\.[0-9]+ ]] || fail "$page's .TH line names a version by hand: $th"
    read -r _ _ _ date _ <<<"$th"
    [ "$date" = @MANCALA_BOARD_PAGE_DATE@ ] || fail "$page's .TH line does not take its date from the build (@MANCALA_BOARD_PAGE_DATE@): $th"
    # whatis finds the page by the name its NAME line gives (lexgrog reads it
    # as man-db does); and every hyphen is escaped (\-), since a renderer may
    # draw a plain - as a typographic hyphen (U+2010), and a command copied
    # from the page would then not be found.
    name=$(lexgrog "$page" 2>&1 | sed -n 's/^[^"]*: "\([^ ]*\) - .*/\1/p')
    [ "$name" = "${page%%.[1-9].in}" ] || fail "$page's NAME line names '$name', not ${page%%.[1-9].in}: $(lexgrog "$page" 2>&1)"
    hyphens=$(grep -nE '(^|[^\\])-' "$page" | grep -vE '^[0-9]+:[.]\\"') || true
    [ -z "$hyphens" ] || fail "$page has hyphens not escaped (write \\-): $hyphens"
done

# An autopkgtest that may exit 77 (the end-to-end test under strace, where
# strace cannot trace) is skippable, or autopkgtest fails it.
unskippable=$(/usr/bin/python3 -c 'import sys
from debian.deb822 import Deb822
for p in Deb822.iter_paragraphs(open(sys.argv[1])):
    for test in p.get("Tests", "").replace(",", " ").split():
        if "--strace" in open("debian/tests/" + test).read() and "skippable" not in p.get("Restrictions", ""):
            print(test)' debian/tests/control) || fail "debian/tests/control cannot be read"
[ -z "$unskippable" ] || fail "debian/tests/control does not make skippable the tests that exit 77 where strace cannot trace: $unskippable"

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
