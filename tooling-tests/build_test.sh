#!/usr/bin/env bash
# The build as the README runs it: configured with no build type named, it
# compiles the program optimised, linked as a static PIE where the toolchain
# links one (the probe says), and otherwise dynamically, with a warning; a
# PIE with its hardening either way, even where the toolchain's defaults are
# none of it; and its own link and hardening tests agree. Configured in the
# source tree, it is refused, before it scatters files among the tracked
# ones. Its install puts each file where GNUInstallDirs' variables say, all
# of them moved; and the tests' timeout may come from the environment.
# Usage: build_test.sh SOURCE_DIR BUILD (default, no-static-pie, in-source, moved-dirs or timeout)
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
        # that makes no PIE and no hardening unless asked.
        built no-static-pie dynamic "linking mancala-board dynamically" \
            -DMANCALA_BOARD_CAN_LINK_STATIC_PIE=OFF -DCMAKE_CXX_FLAGS=-fno-pie \
            "-DCMAKE_EXE_LINKER_FLAGS=-no-pie -Wl,-z,norelro -Wl,-z,lazy -Wl,-z,execstack"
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
    moved-dirs)
        # Every directory GNUInstallDirs gives moved, as a packager may.
        dirs=(-DCMAKE_INSTALL_BINDIR=b -DCMAKE_INSTALL_DATAROOTDIR=d -DCMAKE_INSTALL_DATADIR=d/data
            -DCMAKE_INSTALL_MANDIR=m -DCMAKE_INSTALL_DOCDIR=doc/x)
        if ! cmake -S "$src" -B "$tmp/moved" -DBUILD_TESTING=ON "${dirs[@]}" >"$tmp/log" 2>&1 ||
            ! cmake --build "$tmp/moved" --target mancala-board >>"$tmp/log" 2>&1; then
            fail "moved directories: cannot be built: $(cat "$tmp/log")"
        else
            bash "$src/tests/install_test.sh" "$tmp/moved" b m doc/x >"$tmp/log" 2>&1 ||
                fail "moved directories: the install does not follow them: $(cat "$tmp/log")"
        fi
        ;;
    timeout)
        # Set in the environment when the tree is first configured, as the
        # README says a slower machine may, every test takes it.
        if ! MANCALA_BOARD_TEST_TIMEOUT=123 cmake -S "$src" -B "$tmp/timeout" -DBUILD_TESTING=ON >"$tmp/log" 2>&1; then
            fail "timeout from the environment: cannot be configured: $(cat "$tmp/log")"
        else
            others=$(ctest --test-dir "$tmp/timeout" --show-only=json-v1 |
                jq -r '.tests[] | select([.properties[]? | select(.name == "TIMEOUT" and .value == 123)] == []) | .name')
            [ -z "$others" ] || fail "timeout from the environment: these tests do not take it: $others"
        fi
        ;;
    *) echo "no build '$case'; give default, no-static-pie, in-source, moved-dirs or timeout"; exit 2 ;;
esac
finish
