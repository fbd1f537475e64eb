#!/usr/bin/env bash
# The files a .changes lists (the last word of each line of its Files
# field), one a line; and each PATTERN, an extended regular expression for
# a whole file name, must match one of them, or it fails, saying which on
# stderr.
# Usage: packaging/changes-files.sh CHANGES [PATTERN...]
set -euo pipefail
changes=$1
shift
files=$(awk '/^[^ ]/ { files = ($0 ~ /^Files:/); next } files && NF { print $NF }' "$changes")
printf '%s\n' "$files"
status=0
for pattern in "$@"; do
    grep -qxE "$pattern" <<<"$files" || { echo "check: $(basename "$changes") lists no file matching $pattern" >&2; status=1; }
done
exit "$status"
