#!/usr/bin/env bash
# The build as the README runs it: configured with no build type named, it
# compiles the program optimised, linked as a static PIE where the toolchain
# links one (the probe says), and otherwise dynamically, with a warning; a
# PIE either way, even where the toolchain makes none by default; and its
# own link and hardening tests agree. Configured in the source tree, it is
# refused, before it scatters files among the tracked ones.
# Usage: build_test.sh SOURCE_DIR BUILD (default, no-static-pie or in-source)
set -u

src=$1 case=$2
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/../tests/lib.sh"
tmp=$(mktemp -d) || { fail "cannot make a scratch folder in ${TMPDIR:-/tmp}"; finish; }
trap 'rm -rf "$tmp"' EXIT

# built NAME LINK LINE OPTION...: configured with OPTIONs (LINE among what
# the configure prints, if given) and built, the program is linked as LINK,
# a PIE, and passes the build's own link and hardening tests.
built() {
    local name=$1 link=$2 line=$3 tree=$tmp/$1
    shift 3
    if ! cmake -S "$src" -B "$tree" -DBUILD_TESTING=ON "$@" >"$tmp/log" 2>&1; then
        fail "$name: cannot be configured: $(cat "$tmp/log")"
    elif [ -n "$line" ] && ! grep -qF -- "$line" "$tmp/log"; then
        fail "$name: the configure does not say '$line': $(cat "$tmp/log")"
    elif ! cmake --build "$tree" --target mancala-board >"$tmp/log" 2>&1; then
        fail "$name: cannot be built: $(cat "$tmp/log")"
    else
        sh "$src/tests/link_test.sh" "$tree/mancala-board" "$link" >"$tmp/log" 2>&1 || fail "$name: not linked $link: $(cat "$tmp/log")"
        sh "$src/tests/hardening_test.sh" "$tree/mancala-board" >"$tmp/log" 2>&1 || fail "$name: $(cat "$tmp/log")"
        ctest --test-dir "$tree" -R '^mancala-board[.](link|hardening)$' --no-tests=error >"$tmp/log" 2>&1 ||
            fail "$name: its own link and hardening tests fail: $(cat "$tmp/log")"
    fi
}
case $case in
    default)
        # What the toolchain links, as the probe finds it when a static PIE is asked for.
        link=dynamic
        cmake -S "$src" -B "$tmp/probe" -DMANCALA_BOARD_LINK=static-pie >"$tmp/log" 2>&1 || fail "the probe: $(cat "$tmp/log")"
        ! grep -qx 'MANCALA_BOARD_CAN_LINK_STATIC_PIE:BOOL=ON' "$tmp/probe/CMakeCache.txt" || link=static-pie
        built default "$link" ""
        grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$tmp/default/CMakeCache.txt" ||
            fail "the default build type is not Release: $(grep '^CMAKE_BUILD_TYPE' "$tmp/default/CMakeCache.txt")"
        flags=$tmp/default/CMakeFiles/mancala-board.dir/flags.make
        grep -qE '^CXX_FLAGS = .*-O[23s]\b' "$flags" || fail "the default build compiles unoptimised: $(grep '^CXX_FLAGS' "$flags")"
        ;;
    no-static-pie)
        # As where the probe finds no static PIE (armhf), with a toolchain
        # that makes no PIE unless asked.
        built no-static-pie dynamic "linking mancala-board dynamically" \
            -DMANCALA_BOARD_CAN_LINK_STATIC_PIE=OFF -DCMAKE_CXX_FLAGS=-fno-pie -DCMAKE_EXE_LINKER_FLAGS=-no-pie
        ;;
    in-source)
        # The source files the build reads, copied, so that the attempt
        # cannot touch the real tree.
        tree=$tmp/tree
        mkdir "$tree"
        (cd "$src" && cp -r CMakeLists.txt cmake main.cpp mancala.hpp mancala-board.6.in LICENSE "$tree/") ||
            fail "cannot copy the sources"
        if (cd "$tree" && cmake -S . -B . >"$tmp/log" 2>&1); then
            fail "an in-source configure was accepted"
        elif ! grep -qF 'In-source builds are not supported' "$tmp/log"; then
            fail "an in-source configure failed without saying why: $(cat "$tmp/log")"
        fi
        ;;
    *) echo "no build '$case'; give default, no-static-pie or in-source"; exit 2 ;;
esac
finish
