#!/usr/bin/env bash
# Run as root in a fresh system (.ci/system.sh run) by every check that
# follows the README there, as a newcomer would: the checkout unpacked from
# /share/checkout.tar into /root/mancala-board, then the README's commands
# named (.ci/readme.sh: prerequisites, build-and-run, tests, packages), one
# line at a time, each timed, without sudo (root has no need of it). After
# its test command, the link the build made and the checks the tests
# skipped are shown. Then COMMAND, if given, runs in the checkout.
#   CONFIGURE: cache options for the build tree, set after the
#   prerequisites, before the README's other commands, which then reuse its
#   cache (a longer test timeout under emulation, say).
# Usage: follow-readme.sh NAME... [-- COMMAND [ARG...]]
set -euo pipefail
names=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    names+=("$1")
    shift
done
[ $# -eq 0 ] || shift
mkdir /root/mancala-board
# Root's own, whoever made the checkout: git refuses a repository that
# another user owns.
tar -C /root/mancala-board --no-same-owner -xf /share/checkout.tar
cd /root/mancala-board
for name in "${names[@]}"; do
    if [ "$name" != prerequisites ] && [ -n "${CONFIGURE:-}" ]; then
        echo "== the build tree configured first with: $CONFIGURE"
        # shellcheck disable=SC2086 # CONFIGURE is words, each an option
        cmake -S . -B build $CONFIGURE >/dev/null
        CONFIGURE=""
    fi
    lines=$(bash .ci/readme.sh "$name")
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        echo "== the README: $line"
        start=$SECONDS
        eval "${line//sudo /}" </dev/null
        echo "== the README: $name: $((SECONDS - start)) s"
    done <<<"$lines"
    [ "$name" = tests ] || continue
    # Read first, then searched: under pipefail, grep -q ending before
    # readelf has written all would fail the pipeline.
    headers=$(readelf -lW build/mancala-board)
    dynamic=$(readelf -dW build/mancala-board)
    if grep -q INTERP <<<"$headers"; then link=dynamic; else link="static PIE"; fi
    if grep -q '(RELR)' <<<"$dynamic"; then link+=", packed relocations"; fi
    echo "== the README: the default build links as: $link"
    # The test command shows only the output of failing tests; the skips
    # are in CTest's log.
    grep -hE 'skipped: ' build/Testing/Temporary/LastTest.log || echo "== the README: no test skipped a check"
done
[ $# -eq 0 ] || exec "$@"
