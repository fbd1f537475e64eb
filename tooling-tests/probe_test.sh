#!/usr/bin/env bash
# The link probes reject what they must: a dynamic program is no static
# PIE, and a packed program that fails when run does not count as packed.
# Usage: probe_test.sh SOURCE_DIR
set -u

src=$1
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/../tests/lib.sh"
tmp=$(mktemp -d) || { fail "cannot make a scratch folder in ${TMPDIR:-/tmp}"; finish; }
trap 'rm -rf "$tmp"' EXIT

if ! cmake -S "$src/tooling-tests/probe" -B "$tmp/build" >"$tmp/log" 2>&1; then
    fail "the probes cannot be configured: $(cat "$tmp/log")"
    finish
fi
result() { sed -n "s/^-- Probe $1: //p" "$tmp/log"; }
[ "$(result DYNAMIC_AS_STATIC_PIE)" = OFF ] || fail "a dynamic program passed the static-pie probe"
# No packing here, so a failing run cannot be told from no packing.
[ "$(result PACKED_REAL)" = ON ] || skip "the packed probe's run: this toolchain packs no relocations"
[ "$(result PACKED_FAILING)" = OFF ] || fail "a packed program that fails when run passed the packed probe"
finish
