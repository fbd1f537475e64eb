#!/usr/bin/env bash
# The documents keep to what can be checked:
#  - no command shown in README.md or HACKING.md (a line of an sh or console
#    block) names a version number, which would go stale at the next release;
#  - NEWS begins with the notes of the version being built, dated;
#  - HACKING.md's gate table names exactly the gates .ci/run has, and its
#    layout names every file of the source tree.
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
[[ $newest =~ ^\*\ Noteworthy\ changes\ in\ release\ ([^ ]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\) ]] ||
    fail "NEWS has no release heading with a date: '$newest'"
[ "${BASH_REMATCH[1]:-}" = "$version" ] || fail "NEWS begins with '$newest', not with the notes for $version"

# The gates: the first column of the table under "## Gates", against .ci/run's list.
documented=$(awk '/^## /{ gates = ($0 == "## Gates") } gates && /^\| `[a-z0-9-]+` \|/ { gsub(/[|` ]/, "", $2); print $2 }' FS='|' HACKING.md | sort)
actual=$(bash .ci/run --list | awk '{ print $1 }' | sort)
[ -n "$actual" ] || fail ".ci/run lists no gates"
[ "$documented" = "$actual" ] ||
    fail "HACKING.md's gates differ from .ci/run's: $(diff <(echo "$documented") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"

# The files: git's list in a checkout, the tree itself in an unpacked tarball.
if [ -d .git ]; then
    files=$(git -c safe.directory="$PWD" ls-files)
else
    files=$(find . -path ./build -prune -o -type f -print | sed 's,^\./,,')
fi
# The first word of each line of the layout block is a path.
layout=$(awk '/^## /{ layout = ($0 == "## Layout") } layout && /^```/ { block = !block; next } layout && block { print $1 }' HACKING.md)
[ -n "$layout" ] || fail "HACKING.md has no layout block"
while IFS= read -r file; do
    grep -qxF -- "$file" <<<"$layout" || fail "HACKING.md's layout does not name $file"
done <<<"$files"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
