#!/bin/sh
# The executable keeps its hardening however it is linked: a position-
# independent executable (address randomisation), relocations read-only
# once resolved and all resolved at start-up (RELRO, BIND_NOW), and a stack
# that cannot be executed.
# Usage: hardening_test.sh PATH_TO_PROGRAM
bin=$1
# shellcheck source=/dev/null # need.sh, checked on its own
. "$(dirname "$0")/need.sh"
need readelf binutils
status=0
fail() {
    echo "FAIL: $1"
    status=1
}

header=$(readelf -hW "$bin") || exit 1
segments=$(readelf -lW "$bin") || exit 1
dynamic=$(readelf -dW "$bin") || exit 1
echo "$header" | grep -q 'Type: *DYN' || fail "not a position-independent executable"
echo "$segments" | grep -q 'GNU_RELRO' || fail "no RELRO segment"
echo "$dynamic" | grep -Eq '\((FLAGS|FLAGS_1)\) .*\b(BIND_NOW|NOW)\b' || fail "relocations are not all resolved at start-up (no BIND_NOW)"
echo "$segments" | grep 'GNU_STACK' | grep -q ' RW  ' || fail "the stack is executable"
exit "$status"
