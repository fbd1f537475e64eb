#!/usr/bin/env bash
# The README's commands, for every check that runs them: prints the lines named,
# and fails when the README lacks one; with --run, runs them in this checkout,
# each line as a user types it (as root without sudo, as the README says), and
# stops with the status of the first that fails, as a user would. NAME is
# quick-start (its two lines), prerequisite-packages (the packages they install),
# build-and-run, tests, or packages (the Packages section's lines).
# Usage: .ci/readme.sh [--run] NAME...
set -euo pipefail
cd "$(dirname "$0")/.."
run=""
[ "${1:-}" != --run ] || { run=yes; shift; }

# block SECTION: the lines of the first block of commands in the section
# headed "## SECTION".
block() {
    awk -v section="## $1" '/^## / { p = ($0 == section) } p && /^```/ { if (b) exit; b = 1; next } p && b' README.md | grep . ||
        { echo "README.md's $1 section has no block of commands" >&2; exit 1; }
}
# line PATTERN SECTION: the first line of SECTION's block that is PATTERN.
line() {
    local lines match
    lines=$(block "$2") || exit 1
    match=$(grep -xE "$1" <<<"$lines") || { echo "README.md has no line matching: $1 in its $2 section" >&2; exit 1; }
    printf '%s\n' "${match%%$'\n'*}"
}
quick_start() {
    line 'sudo apt-get update && sudo apt-get install -y [a-z0-9.+ -]+ && cmake -S \. -B build && cmake --build build && \./build/mancala-board' 'Quick start'
    line 'sudo apt-get install -y [a-z0-9.+ -]+ && cmake -S \. -B build -DBUILD_TESTING=ON && cmake --build build && ctest --test-dir build --output-on-failure' 'Quick start'
}
lines() {
    case $1 in
        quick-start) quick_start ;;
        prerequisite-packages) quick_start | sed 's/.*apt-get install -y \([^&]*\) &&.*/\1/' | paste -s -d ' ' ;;
        build-and-run) line 'cmake -S \. -B build && cmake --build build && \./build/mancala-board' 'Build and run' ;;
        tests) line 'cmake -S \. -B build -DBUILD_TESTING=ON && cmake --build build && ctest --test-dir build --output-on-failure' Test ;;
        packages) block Packages ;;
        *) echo "no README command called '$1'" >&2; exit 2 ;;
    esac
}

for name in "$@"; do
    text=$(lines "$name")
    if [ -z "$run" ]; then
        printf '%s\n' "$text"
    else
        [ "$(id -u)" -ne 0 ] || text=${text//sudo /}
        while IFS= read -r command; do
            printf '$ %s\n' "$command" && status=0 && { bash -c "$command" </dev/null || status=$?; }
            [ "$status" -eq 0 ] || { echo "readme: README.md's line failed with exit status $status: $command" >&2; exit "$status"; }
        done <<<"$text"
    fi
done
