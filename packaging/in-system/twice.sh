#!/usr/bin/env bash
# The release check's twice job, run as root in a fresh buildd system: the
# source package in /share built twice in a row in one tree, each build's
# log in /share.
set -euo pipefail
apt-get update -qq
cd /root
dpkg-source -x /share/mancala-board_*.dsc src >/dev/null
apt-get build-dep -qq -y ./src >/dev/null
cd src
for build in first second; do
    dpkg-buildpackage -us -uc >"/share/$build.log" 2>&1 ||
        { tail -n 40 "/share/$build.log"; echo "check: the $build build failed"; exit 1; }
    echo "the $build build passed"
done
