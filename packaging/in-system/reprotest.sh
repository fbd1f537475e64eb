#!/usr/bin/env bash
# The release check's reprotest job, run as root in a fresh buildd system,
# on the source package in /share, its log there.
set -euo pipefail
apt-get update -qq
apt-get install -qq -y --no-install-recommends reprotest faketime disorderfs >/dev/null
apt-get build-dep -qq -y /share/mancala-board_*.dsc >/dev/null
echo "reprotest $(dpkg-query -W -f '${Version}' reprotest)"
cd /share
reprotest --verbosity 1 --store-dir=/root/reprotest --vary=-user_group --vary=time.faketimes=+398days \
    mancala-board_*.dsc -- null 2>&1 | tee reprotest.log ||
    { echo "check: reprotest failed: the two builds differ, or one of them failed"; exit 1; }
grep "FAKETIME variation: faketime = " reprotest.log ||
    { echo "check: reprotest did not run its second build under faketime"; exit 1; }
