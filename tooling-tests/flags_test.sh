#!/usr/bin/env bash
# Every file of ours is compiled as the build promises, by the compile
# commands the build exported: as C++STANDARD, with the warning set
# (WARNING..., the build's own list) and warnings as errors, as the presets
# that add this test build; and under the sanitizers, the program, its unit
# tests and the sanitizers' fault fixtures, when SANITIZE is ON.
# Usage: flags_test.sh COMPILE_COMMANDS STANDARD SANITIZE WARNING...
set -u
commands=$1 standard=-std=c++$2 sanitize=$3
shift 3
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/../tests/lib.sh"
need jq jq

# TARGET<TAB>COMMAND, one a compile; the target is read from the object's path.
compiles=$(jq -r '.[] | [(.command | capture("-o (\\S*/)?CMakeFiles/(?<t>[^/ ]+)\\.dir/").t), .command] | @tsv' "$commands") ||
    { fail "cannot read the compile commands (the dev presets export them): $commands"; finish; }
for target in mancala-board mancala_test; do
    grep -q "^$target"$'\t' <<<"$compiles" || fail "$target is not among the compile commands"
done
while IFS=$'\t' read -r target command; do
    for flag in "$standard" "$@" -Werror; do
        [[ " $command " == *" $flag "* ]] || fail "$target is compiled without $flag: $command"
    done
    case $target in mancala-board | mancala_test | fault_*) ;; *) continue ;; esac
    [ "$sanitize" != ON ] || [[ " $command " == *" -fsanitize=address,undefined "* ]] ||
        fail "$target is compiled without the sanitizers: $command"
done <<<"$compiles"
finish
