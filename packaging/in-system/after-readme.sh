#!/usr/bin/env bash
# The release check's README job, after .ci/follow-readme.sh has run the
# README's commands in the checkout (/root/mancala-board, the current
# folder) of a fresh minimal system, as root: the program it installed run
# by a user; then the source and binary packages built in that checkout,
# which now holds build/, with the .orig.tar.gz beside it: the .dsc and both
# .debs newer than that build's start, and listed in its .changes
# (/share/changes-files.sh). VERSION is the package's version.
set -euo pipefail
useradd --create-home player
su - player -c mancala-board >/root/output
cmp /root/output tests/expected_output.txt
echo "installed from the README's commands, and run as a user"
[ -d build ] || { echo "check: the README's commands left no build/"; exit 1; }
cp /share/mancala-board_*.orig.tar.gz ..
touch /root/before-build
dpkg-buildpackage -us -uc >/share/source-build.log 2>&1 || { cat /share/source-build.log; exit 1; }
arch=$(dpkg --print-architecture)
changes=mancala-board_${VERSION}_$arch.changes
made=("mancala-board_$VERSION.dsc" "mancala-board_${VERSION}_$arch.deb" "mancala-board-dbgsym_${VERSION}_$arch.deb")
for file in "$changes" "${made[@]}"; do
    [ "../$file" -nt /root/before-build ] || { echo "check: the checkout's build made no $file"; exit 1; }
done
patterns=()
for file in "${made[@]}"; do patterns+=("${file//./\\.}"); done
bash /share/changes-files.sh "../$changes" "${patterns[@]}" >/dev/null
# The checkout's .git and build trees are no part of the source package:
# dpkg-source ignores .git by itself, and debian/source/options the rest.
debian_tar=$(tar -tf ../mancala-board_"$VERSION".debian.tar.*)
if grep -E '^debian/patches/|(^|/)(\.git|build)/' <<<"$debian_tar"; then
    echo "check: the checkout's source package holds more than debian/: the files above"
    exit 1
fi
echo "the checkout, holding build/ and .git, built the source and binary packages: ${made[*]}"
