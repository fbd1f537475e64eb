# shellcheck shell=sh
# Sourced by the tests: need TOOL PACKAGE ends a test whose TOOL is missing,
# as skipped (77), or, in CI, where nothing may skip, as failed.
need() {
    command -v "$1" >/dev/null && return 0
    if [ "${CI:-}" = true ]; then
        echo "FAIL: $1 is not installed (Debian: $2)"
        exit 1
    fi
    echo "skipped: $1 is not installed (Debian: $2)"
    exit 77
}
