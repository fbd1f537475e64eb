#!/usr/bin/env bash
# Run by the architectures gate in each architecture's fresh system, as
# root, with ARCH naming it: the checkout unpacked from /share/checkout.tar,
# then the README's build-and-run and test commands, each timed; the link
# the default build made, and what the tests skipped.
set -euo pipefail
mkdir /root/mancala-board
tar -C /root/mancala-board -xf /share/checkout.tar
cd /root/mancala-board
build_and_run=$(bash .ci/readme.sh build-and-run)
tests=$(bash .ci/readme.sh tests)
step() { # step NAME COMMAND: runs COMMAND, then says how long it took
    local start=$SECONDS
    echo "== $ARCH: $1"
    eval "$2"
    echo "== $ARCH: $1: $((SECONDS - start)) s"
}
# The tests' timeout (MANCALA_BOARD_TEST_TIMEOUT, in seconds) is meant for a
# native run, and emulated on two cores a test takes many times as long:
# the build tree is configured with a longer one first, and the README's
# commands then reuse its cache.
step "the build tree configured with the tests' timeout for emulation" \
    "cmake -S . -B build -DMANCALA_BOARD_TEST_TIMEOUT=1800"
step "the README's build-and-run command" "$build_and_run"
# Read first, then searched: under pipefail, grep -q ending before readelf
# has written all would fail the pipeline.
headers=$(readelf -lW build/mancala-board)
dynamic=$(readelf -dW build/mancala-board)
if grep -q INTERP <<<"$headers"; then link=dynamic; else link="static PIE"; fi
if grep -q '(RELR)' <<<"$dynamic"; then link+=", packed relocations"; fi
echo "== $ARCH: the default build links as: $link"
step "the README's test command" "$tests"
# The test command shows only the output of failing tests; the skips are
# in CTest's log.
grep -hE 'skipped: ' build/Testing/Temporary/LastTest.log || true
