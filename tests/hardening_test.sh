#!/bin/sh
# The executable keeps its hardening however it is linked: a position-
# independent executable (address randomisation), relocations read-only
# once resolved and all resolved at start-up (RELRO, BIND_NOW), and a stack
# that cannot be executed. The last line names the properties found, so
# that a caller can check the verdict against them.
# Usage: hardening_test.sh PATH_TO_PROGRAM
bin=$1
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/lib.sh"
need readelf binutils
found=""
# has PROPERTY: a check passed, naming what it found.
has() { found="$found $1"; }

header=$(readelf -hW "$bin") || exit 1
segments=$(readelf -lW "$bin") || exit 1
dynamic=$(readelf -dW "$bin") || exit 1
# grep reads all its input (no -q), so that no writer is cut short.
if echo "$header" | grep 'Type: *DYN' >/dev/null; then has PIE; else fail "not a position-independent executable"; fi
if echo "$segments" | grep 'GNU_RELRO' >/dev/null; then has RELRO; else fail "no RELRO segment"; fi
if echo "$dynamic" | grep -E '\((FLAGS|FLAGS_1)\) .*\b(BIND_NOW|NOW)\b' >/dev/null; then
    has BIND_NOW
else
    fail "relocations are not all resolved at start-up (no BIND_NOW)"
fi
if echo "$segments" | grep 'GNU_STACK' | grep ' RW  ' >/dev/null; then has NX_STACK; else fail "the stack is executable"; fi
echo "found:${found:- nothing}"
finish
