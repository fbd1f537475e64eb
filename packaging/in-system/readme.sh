#!/usr/bin/env bash
# The release check's README job, run as root in a fresh minimal system:
# the checkout from /share/checkout.tar, the README's commands from
# /share/package-commands, the program run by a user, then the source and
# binary packages built in the checkout those commands left. The release
# check puts its changes_files function before this file.
set -euo pipefail
mkdir /root/mancala-board
tar -C /root/mancala-board -xf /share/checkout.tar
cp /share/mancala-board_*.orig.tar.gz /root/
useradd --create-home player
cd /root/mancala-board
while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "== the README (root): $line"
    eval "${line//sudo /}" </dev/null
done </share/package-commands
su - player -c mancala-board >/root/output
cmp /root/output /root/mancala-board/tests/expected_output.txt
echo "installed from the README's commands, and run as a user"
[ -d build ] || { echo "check: the README's commands left no build/"; exit 1; }
touch /root/before-build
dpkg-buildpackage -us -uc >/share/source-build.log 2>&1 || { cat /share/source-build.log; exit 1; }
arch=$(dpkg --print-architecture)
changes=mancala-board_${VERSION}_$arch.changes
made=("mancala-board_$VERSION.dsc" "mancala-board_${VERSION}_$arch.deb" "mancala-board-dbgsym_${VERSION}_$arch.deb")
for file in "$changes" "${made[@]}"; do
    [ "../$file" -nt /root/before-build ] || { echo "check: the checkout's build made no $file"; exit 1; }
done
listed=$(changes_files "../$changes")
for file in "${made[@]}"; do
    grep -qxF "$file" <<<"$listed" || { echo "check: the checkout's build's $changes does not list $file"; exit 1; }
done
echo "the checkout, holding build/, built the source and binary packages: ${made[*]}"
