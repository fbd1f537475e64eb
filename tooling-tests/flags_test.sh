#!/usr/bin/env bash
# The program and its unit tests are compiled as the build promises, by the
# compile commands the build exports for them: as C++STANDARD (the build's
# CMAKE_CXX_STANDARD), optimised, as flow-based warnings need, with the
# project's warning set, and under the sanitizers when SANITIZE is ON, stopping
# at the first report. The warning set and the sanitizers' flags are written
# here, not read from the build they check.
# Usage: flags_test.sh COMPILE_COMMANDS STANDARD SANITIZE
set -u
commands=$1 standard=-std=c++$2 sanitize=$3
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/../tests/lib.sh"
need jq jq
warnings=(-Wall -Wextra -Wpedantic -Wshadow -Wconversion)
sanitizers=("-fsanitize=address,undefined" -fno-sanitize-recover=all)

# TARGET<TAB>COMMAND, one a compile; the target is read from the object's path.
compiles=$(jq -r '.[] | [(.command | capture("-o (\\S*/)?CMakeFiles/(?<t>[^/ ]+)\\.dir/").t), .command] | @tsv' "$commands") ||
    { fail "cannot read the compile commands: $commands"; finish; }
for target in mancala-board mancala_test; do
    grep -q "^$target"$'\t' <<<"$compiles" || fail "$target is not among the compile commands"
done
while IFS=$'\t' read -r target command; do
    flags=("$standard" "${warnings[@]}")
    case $target in mancala-board | mancala_test | fault_*) [ "$sanitize" != ON ] || flags+=("${sanitizers[@]}") ;; esac
    for flag in "${flags[@]}"; do
        [[ " $command " == *" $flag "* ]] || fail "$target is compiled without $flag: $command"
    done
    [[ " $command " =~ \ -O[1-3s]\  ]] || fail "$target is compiled unoptimised: $command"
done <<<"$compiles"
finish
