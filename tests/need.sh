# shellcheck shell=sh
# Sourced by the tests: the one rule for a check that is not made. It says
# so on a line of its own, "skipped: REASON"; with CI=true, where nothing
# may skip, it is a failure, "FAIL: REASON", unless MANCALA_BOARD_SKIP_OK
# (words) names the KEY given (strace, under qemu-user, say).

# skip_allowed [KEY]: whether a check may be skipped here.
skip_allowed() {
    [ "${CI:-}" = true ] || return 0
    [ -n "${1:-}" ] || return 1
    case " ${MANCALA_BOARD_SKIP_OK:-} " in
        *" $1 "*) return 0 ;;
        *) return 1 ;;
    esac
}

# skipped REASON [KEY]: one check of a test that goes on with the others is
# not made. Returns 1 when that is a failure, for the caller to count.
skipped() {
    if skip_allowed "${2:-}"; then
        echo "skipped: $1"
        return 0
    fi
    echo "FAIL: $1"
    return 1
}

# skip REASON [KEY]: ends a test that can make none of its checks, as
# skipped (77), or as failed.
skip() {
    skipped "$@" || exit 1
    exit 77
}

# need TOOL PACKAGE: ends a test whose TOOL is missing.
need() {
    command -v "$1" >/dev/null || skip "$1 is not installed (Debian: $2)"
}
