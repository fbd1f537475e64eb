#!/usr/bin/env bash
# The binary packages of one build, in a folder: the program's package, whose
# program hardening-check finds a PIE, stack-protected, with read-only
# relocations bound at start-up, and whose Depends names the shared C++
# runtime; and its -dbgsym package of debugging symbols.
# Usage: packaging/debs.sh FOLDER
set -euo pipefail
folder=$1
deb=$(find "$folder" -maxdepth 1 -name 'mancala-board_*.deb')
[ -n "$deb" ] || { echo "check: no mancala-board package in $folder"; exit 1; }
dbgsym=$(find "$folder" -maxdepth 1 -name 'mancala-board-dbgsym_*.deb')
[ -n "$dbgsym" ] || { echo "check: no -dbgsym package"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libstdc++6' <<<"$depends" || { echo "check: Depends does not name the shared C++ runtime: $depends"; exit 1; }
tree=$(mktemp -d) || { echo "check: cannot make a scratch folder in ${TMPDIR:-/tmp}"; exit 1; }
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
# It exits non-zero for any line that is not "yes"; those that depend on
# the toolchain rather than the package are explained in HACKING.md, and
# the four below must be "yes".
report=$(hardening-check "$tree/usr/games/mancala-board") || true
echo "$report"
for line in "Position Independent Executable: yes" "Stack protected: yes" \
    "Read-only relocations: yes" "Immediate binding: yes"; do
    grep -qF " $line" <<<"$report" || { echo "check: hardening-check does not say: $line"; exit 1; }
done
