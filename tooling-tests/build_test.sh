#!/usr/bin/env bash
# The build as the README runs it: configured with no build type named, it
# compiles the program optimised; configured in the source tree, it is
# refused, before it scatters files among the tracked ones.
# Usage: build_test.sh SOURCE_DIR
set -u

src=$1
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/../tests/lib.sh"
tmp=$(mktemp -d) || { fail "cannot make a scratch folder in ${TMPDIR:-/tmp}"; finish; }
trap 'rm -rf "$tmp"' EXIT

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
(cd "$src" && cp -r CMakeLists.txt cmake main.cpp mancala.hpp mancala-board.6.in LICENSE "$tree/") ||
    fail "cannot copy the sources"
if (cd "$tree" && cmake -S . -B . >"$tmp/log" 2>&1); then
    fail "an in-source configure was accepted"
elif ! grep -qF 'In-source builds are not supported' "$tmp/log"; then
    fail "an in-source configure failed without saying why: $(cat "$tmp/log")"
fi

finish
