#!/usr/bin/env bash
# The release check's read-only build: the README's test command, given
# with "$MANCALA_BOARD_BUILD" for its build tree, run in TREE, which cannot
# be written, building in BUILD, then installed under INSTALLED; its
# output in LOG, shown when it fails. --bind-read-only, for root (who
# writes through permission bits) in a mount namespace of its own, first
# binds TREE read-only over itself.
# Usage: readonly-build.sh [--bind-read-only] TREE BUILD INSTALLED LOG TEST-COMMAND
set -euo pipefail
if [ "$1" = --bind-read-only ]; then
    shift
    mount --bind -o ro "$1" "$1"
fi
tree=$1 build=$2 installed=$3 log=$4 test_command=$5
cd "$tree"
MANCALA_BOARD_BUILD=$build bash -c "$test_command" >"$log" 2>&1 || { cat "$log"; exit 1; }
DESTDIR=$installed cmake --install "$build" >/dev/null
