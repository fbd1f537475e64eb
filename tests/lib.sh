# shellcheck shell=sh
# Sourced by every shell test script, the program's and the tooling's: the one
# way a test counts a failed check, says it made a check or not, and ends.
# A check not made is said so on a line of its own, "skipped: REASON";
# with CI=true, where nothing may skip, it is a failure, "FAIL: REASON",
# unless MANCALA_BOARD_SKIP_OK (words) names the KEY given (strace, under
# qemu-user, say).

# The failed checks so far, which fail counts and finish reads.
failures=0

# fail MESSAGE: one check failed; says "FAIL: MESSAGE".
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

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
# not made. Where that is a failure, it is counted, and the status is 1.
skipped() {
    if skip_allowed "${2:-}"; then
        echo "skipped: $1"
        return 0
    fi
    fail "$1"
    return 1
}

# skip REASON [KEY]: ends a test that can make no more of its checks: as
# skipped (77) when none failed and the skip is allowed, otherwise failed.
skip() {
    skipped "$@"
    [ "$failures" -ne 0 ] || exit 77
    finish "" # with failures, it ends with their count
}

# need TOOL PACKAGE: ends a test whose TOOL is missing.
need() {
    command -v "$1" >/dev/null || skip "$1 is not installed (Debian: $2)"
}

# tracked_copy SOURCE_DIR DEST: the files git tracks in SOURCE_DIR copied to
# DEST, made a git checkout of its own, for the tooling's tests that change
# a copy of the tree; or, where that fails, a failed check and the end.
tracked_copy() {
    if ! { mkdir -p "$2" &&
        (cd "$1" && git -c safe.directory="$1" ls-files -z | xargs -0 cp --parents -t "$2") &&
        (cd "$2" && git init -q && git add -A &&
            git -c user.name=test -c user.email=test@example.invalid commit -qm copy) >/dev/null 2>&1; }; then
        fail "cannot copy the files git tracks in $1"
        finish
    fi
}

# finish [WORDS]: ends the test: "all checks passed[ WORDS]" and status 0,
# or "N check(s) failed" and status 1.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed${1:+ $1}"
    exit 0
}
