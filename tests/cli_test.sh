#!/usr/bin/env bash
# End-to-end checks of the mancala executable, run as a user would run it.
# Usage: cli_test.sh PATH_TO_MANCALA EXPECTED_OUTPUT_FILE
set -u

bin=$1
expected=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    echo "FAIL: $1: $2"
    failures=$((failures + 1))
}

# expect NAME STATUS STDERR: the last run exited with STATUS and wrote
# exactly STDERR (plus a newline, when not empty) to $tmp/err.
expect() {
    local name=$1 want_status=$2 want_err=$3
    [ "$status" -eq "$want_status" ] || fail "$name" "exit status $status, expected $want_status"
    if [ -n "$want_err" ]; then
        printf '%s\n' "$want_err" >"$tmp/want_err"
    else
        : >"$tmp/want_err"
    fi
    cmp -s "$tmp/err" "$tmp/want_err" || fail "$name" "standard error was: $(cat "$tmp/err")"
}

# expect_board NAME: the last run printed the board and nothing else.
expect_board() {
    expect "$1" 0 ""
    cmp -s "$tmp/out" "$expected" || fail "$1" "standard output differs: $(od -c "$tmp/out" | head -n 8)"
}

# run COMMAND...: runs it with standard error in $tmp/err and its exit
# status in $status; the caller's redirections apply to COMMAND.
run() {
    "$@" 2>"$tmp/err"
    status=$?
}

run "$bin" >"$tmp/out"
expect_board "no arguments"

run "$bin" --help -v 42 '' 'two words' >"$tmp/out"
expect_board "arguments are ignored"

run "$bin" >"$tmp/out" < <(printf '1 2 3\nquit\n')
expect_board "standard input is ignored"

run "$bin" <&- >"$tmp/out"
expect_board "closed standard input"

run "$bin" >/dev/full
expect "full device" 1 "mancala: write error: No space left on device"

run "$bin" >&-
expect "closed standard output" 1 "mancala: write error: Bad file descriptor"

run "$bin" 1</dev/null
expect "read-only standard output" 1 "mancala: write error: Bad file descriptor"

# The diagnostic leaves in one write, so that another writer on the same
# standard error cannot split it. Needs strace, and a machine that lets it trace.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
    strace -qq -s 100 -e trace=write -e signal=none -o "$tmp/trace" "$bin" >/dev/full 2>/dev/null
    grep -qF 'write(2, "mancala: write error: No space left on device\n", 46) = 46' "$tmp/trace" ||
        fail "diagnostic in one write" "the writes were: $(grep 'write(2,' "$tmp/trace")"
else
    echo "note: strace cannot run here; the one-write check of the diagnostic is skipped"
fi

# A pipe whose reader is already gone: open the FIFO read-write so that
# opening its write end does not block, then drop the only reader.
mkfifo "$tmp/fifo"
exec 4<>"$tmp/fifo" 5>"$tmp/fifo" 4<&-

run env --default-signal=PIPE "$bin" >&5
expect "reader gone, SIGPIPE default" $((128 + 13)) ""

run env --ignore-signal=PIPE "$bin" >&5
expect "reader gone, SIGPIPE ignored" 1 "mancala: write error: Broken pipe"

exec 5>&-

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
