#!/usr/bin/env bash
# The README's commands, for every check that runs them: prints the lines
# named, in the order given, and fails when the README lacks one.
#   prerequisites  the line that installs the prerequisites on Debian
#   prerequisite-packages  the packages that line installs, on one line
#   build-and-run  the command that builds and runs the program
#   tests          the command that builds and runs the tests
#   packages       the commands of the Packages section, one a line
#   architectures  the architectures "Supported systems" says CI checks on
#                  Debian 13 besides amd64, on one line
# Usage: .ci/readme.sh NAME...
set -euo pipefail
readme=$(dirname "$0")/../README.md

# line PATTERN [SECTION]: the first line that is PATTERN, in the section
# headed "## SECTION" when one is named (the Packages section has an apt
# line too, which must not stand in for the Prerequisites one).
line() {
    local text
    text=$(awk -v section="${2:-}" '/^## /{ p = (section == "" || $0 == "## " section) } section == "" || p' "$readme")
    grep -m 1 -xE "$1" <<<"$text" || { echo "README.md has no line matching: $1${2:+ in its $2 section}" >&2; exit 1; }
}

for name in "$@"; do
    case $name in
        prerequisites) line 'sudo apt-get update && sudo apt-get install -y .*' Prerequisites ;;
        prerequisite-packages)
            prerequisites=$(line 'sudo apt-get update && sudo apt-get install -y [a-z0-9.+ -]+' Prerequisites)
            echo "${prerequisites#*install -y }"
            ;;
        build-and-run) line 'cmake -S \. -B build && cmake --build build && \./build/mancala-board' ;;
        tests) line 'cmake -S \. -B build -DBUILD_TESTING=ON && cmake --build build && ctest --test-dir build --output-on-failure' ;;
        packages)
            block=$(awk '/^## /{ p = ($0 == "## Packages") } p && /^```/ { if (block) exit; block = 1; next } p && block' "$readme")
            [ -n "$block" ] || { echo "README.md's Packages section has no block of commands" >&2; exit 1; }
            printf '%s\n' "$block"
            ;;
        architectures)
            # The sentence "CI checks amd64, and, on Debian 13, A, B and C:",
            # wherever its lines break.
            section=$(awk '/^## /{ p = ($0 == "## Supported systems") } p' "$readme" | tr '\n' ' ')
            list=$(sed -n 's/.*CI checks amd64, and, on Debian 13, \([a-z0-9, ]*\): .*/\1/p' <<<"$section")
            [ -n "$list" ] || { echo "README.md's Supported systems has no sentence 'CI checks amd64, and, on Debian 13, A, B and C:'" >&2; exit 1; }
            list=${list//,/ }
            list=${list// and / }
            # shellcheck disable=SC2086 # one word an architecture
            echo $list
            ;;
        *)
            echo "no README command called '$name'" >&2
            exit 2
            ;;
    esac
done
