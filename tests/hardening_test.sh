#!/bin/sh
# The executable keeps its hardening however it is linked: a position-
# independent executable (address randomisation), read-only relocations
# after start-up, and a stack that cannot be executed.
# Usage: hardening_test.sh PATH_TO_MANCALA
bin=$1
status=0
fail() {
    echo "FAIL: $1"
    status=1
}

header=$(readelf -hW "$bin") || exit 1
segments=$(readelf -lW "$bin") || exit 1
echo "$header" | grep -q 'Type: *DYN' || fail "not a position-independent executable"
echo "$segments" | grep -q 'GNU_RELRO' || fail "no RELRO segment"
echo "$segments" | grep 'GNU_STACK' | grep -q ' RW  ' || fail "the stack is executable"
exit "$status"
