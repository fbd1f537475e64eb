#!/usr/bin/env bash
# The link probes reject what they must: a dynamic program is no static
# PIE, and a packed program that fails when run does not count as packed.
# Usage: probe_test.sh SOURCE_DIR
set -u

src=$1
# shellcheck source=/dev/null # need.sh, checked on its own
. "$(dirname "$0")/need.sh"
tmp=$(mktemp -d) || { echo "FAIL: cannot make a scratch folder in ${TMPDIR:-/tmp}"; exit 1; }
trap 'rm -rf "$tmp"' EXIT

cmake -S "$src/tests/probe" -B "$tmp/build" >"$tmp/log" 2>&1 || { echo "FAIL: the probes cannot be configured: $(cat "$tmp/log")"; exit 1; }
result() { sed -n "s/^-- Probe $1: //p" "$tmp/log"; }
failures=0
[ "$(result DYNAMIC_AS_STATIC_PIE)" = OFF ] || { echo "FAIL: a dynamic program passed the static-pie probe"; failures=$((failures + 1)); }
if [ "$(result PACKED_REAL)" != ON ]; then
    # No packing here, so a failing run cannot be told from no packing.
    [ "$failures" -eq 0 ] || exit 1
    skip "the packed probe's run: this toolchain packs no relocations"
fi
[ "$(result PACKED_FAILING)" = OFF ] || { echo "FAIL: a packed program that fails when run passed the packed probe"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
