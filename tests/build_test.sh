#!/usr/bin/env bash
# The build as the README runs it: configured with no build type named, it
# compiles the program optimised; configured in the source tree, it is
# refused, before it scatters files among the tracked ones.
# Usage: build_test.sh SOURCE_DIR
set -u

src=$1
tmp=$(mktemp -d) || { echo "FAIL: cannot make a scratch folder in ${TMPDIR:-/tmp}"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

if cmake -S "$src" -B "$tmp/default" >"$tmp/log" 2>&1; then
    grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$tmp/default/CMakeCache.txt" ||
        fail "the default build type is not Release: $(grep '^CMAKE_BUILD_TYPE' "$tmp/default/CMakeCache.txt")"
    flags=$tmp/default/CMakeFiles/mancala-board.dir/flags.make
    grep -qE '^CXX_FLAGS = .*-O[23s]\b' "$flags" || fail "the default build compiles unoptimised: $(grep '^CXX_FLAGS' "$flags")"
else
    fail "the default build cannot be configured: $(cat "$tmp/log")"
fi

# The source files the build reads, copied, so that the attempt cannot
# touch the real tree.
tree=$tmp/tree
mkdir "$tree"
(cd "$src" && cp -r CMakeLists.txt cmake main.cpp mancala.hpp mancala-board.6.in packaging LICENSE "$tree/") ||
    fail "cannot copy the sources"
if (cd "$tree" && cmake -S . -B . >"$tmp/log" 2>&1); then
    fail "an in-source configure was accepted"
elif ! grep -qF 'In-source builds are not supported' "$tmp/log"; then
    fail "an in-source configure failed without saying why: $(cat "$tmp/log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
