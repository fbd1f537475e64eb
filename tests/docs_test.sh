#!/usr/bin/env bash
# The documents keep to what can be checked:
#  - no command shown in README.md or HACKING.md (a line of an sh or console
#    block) names a version number, which would go stale at the next release;
#  - NEWS begins with the notes of the version being built, dated, or
#    headed as unreleased until it is tagged;
#  - HACKING.md's gate table names exactly the gates .ci/run has, and its
#    layout exactly the files of the source tree, debian/ aside.
# Usage: docs_test.sh SOURCE_DIR VERSION
set -u
cd "$1" || exit 1
version=$2
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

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

newest=$(grep -m 1 '^\* Noteworthy changes in release ' NEWS)
[[ $newest =~ ^\*\ Noteworthy\ changes\ in\ release\ ([^ ]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2}|unreleased)\) ]] ||
    fail "NEWS has no release heading with a date or (unreleased): '$newest'"
[ "${BASH_REMATCH[1]:-}" = "$version" ] || fail "NEWS begins with '$newest', not with the notes for $version"

# The gates: the first column of the table under "## Gates", against .ci/run's list.
documented=$(awk '/^## /{ gates = ($0 == "## Gates") } gates && /^\| `[a-z0-9-]+` \|/ { gsub(/[|` ]/, "", $2); print $2 }' FS='|' HACKING.md | sort)
actual=$(bash .ci/run --list | awk '{ print $1 }' | sort)
[ -n "$actual" ] || fail ".ci/run lists no gates"
[ "$documented" = "$actual" ] ||
    fail "HACKING.md's gates differ from .ci/run's: $(diff <(echo "$documented") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"

# The files. In a git checkout, the layout names exactly the tracked files.
# Anywhere else (an unpacked tarball, with or without a packager's debian/
# and build trees of any name), every path it names exists, except what
# .gitattributes keeps out of the tarball.
layout=$(awk '/^## /{ layout = ($0 == "## Layout") } layout && /^```/ { block = !block; next } layout && block { print $1 }' HACKING.md)
[ -n "$layout" ] || fail "HACKING.md has no layout block"
if [ -e .git ] && ! command -v git >/dev/null; then
    if [ "${CI:-}" = true ]; then
        fail "git is not installed, so the layout cannot be checked against the tracked files"
    else
        echo "note: git is not installed; the layout is checked against the files present only"
    fi
fi
if [ -e .git ] && command -v git >/dev/null; then
    files=$(git -c safe.directory="$PWD" ls-files) || fail "git cannot list the tracked files"
    # debian/ is the packager's: its files come and go (a debian/watch, say)
    # by Debian's conventions, and the layout names only the folder.
    while IFS= read -r file; do
        [[ $file == debian/* ]] && continue
        grep -qxF -- "$file" <<<"$layout" || fail "HACKING.md's layout does not name $file"
    done <<<"$files"
    while IFS= read -r path; do
        [[ $path == debian/* ]] && continue
        grep -qxF -- "$path" <<<"$files" || fail "HACKING.md's layout names $path, which git does not track"
    done <<<"$layout"
else
    ignored=$(awk '$2 == "export-ignore" { sub(/^\//, "", $1); print $1 }' .gitattributes 2>/dev/null)
    while IFS= read -r path; do
        [ -f "$path" ] && continue
        kept_out=no
        for pattern in $ignored; do
            case $path in "$pattern" | "$pattern"/*) kept_out=yes ;; esac
        done
        [ "$kept_out" = yes ] || fail "HACKING.md's layout names $path, which is not here"
    done <<<"$layout"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
