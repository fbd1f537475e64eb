#!/usr/bin/env bash
# End-to-end checks of the mancala-board executable, run as a user would run it.
# Usage: cli_test.sh [--strace] PATH_TO_PROGRAM EXPECTED_OUTPUT_FILE
#   by default: the output, the same whatever the arguments, the locale and
#   the kind of file written to, input ignored, and the write errors that a
#   device or a pipe gives;
#   --strace: the board's writes, one a line, and the failures no device
#   gives, injected with strace. Where strace cannot trace it exits 77,
#   skipped; with CI=true it fails instead, unless MANCALA_BOARD_SKIP_OK
#   names strace (under qemu-user, say).
set -u
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/lib.sh"

mode=plain
if [ "${1:-}" = --strace ]; then
    mode=strace
    shift
fi
bin=$1
expected=$2
tmp=$(mktemp -d) || { fail "cannot make a scratch folder in ${TMPDIR:-/tmp}"; finish; }
trap 'rm -rf "$tmp"' EXIT

# expect NAME STATUS STDERR: the last run exited with STATUS and wrote
# exactly STDERR (plus a newline, when not empty) to $tmp/err.
expect() {
    local name=$1 want_status=$2 want_err=$3
    [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, expected $want_status"
    if [ -n "$want_err" ]; then
        printf '%s\n' "$want_err" >"$tmp/want_err"
    else
        : >"$tmp/want_err"
    fi
    cmp -s "$tmp/err" "$tmp/want_err" || fail "$name: standard error was: $(cat "$tmp/err")"
}

# expect_board NAME [WANT]: the last run printed the board and nothing else
# (the bytes of the file WANT, when the output went after others).
expect_board() {
    expect "$1" 0 ""
    cmp -s "$tmp/out" "${2:-$expected}" || fail "$1: standard output differs: $(od -c "$tmp/out")"
}

# run COMMAND...: runs it with standard error in $tmp/err and its exit
# status in $status; the caller's redirections apply to COMMAND.
run() {
    "$@" 2>"$tmp/err"
    status=$?
}

# The locale variables, all unset, so that only a row's own one applies.
unset_locale=()
for var in LANG LANGUAGE LC_ALL LC_CTYPE LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LC_MESSAGES \
    LC_PAPER LC_NAME LC_ADDRESS LC_TELEPHONE LC_MEASUREMENT LC_IDENTIFICATION; do
    unset_locale+=(-u "$var")
done

# everywhere NAME ARGUMENT...: the program run with these arguments prints
# the board, exits 0 and says nothing on standard error, in each locale (an
# unknown one too, which makes std::locale("") throw) and to each kind of
# standard output. /dev/null is left out: nothing can be read back from it.
everywhere() {
    local name=$1 setting kind want command
    shift
    for setting in LC_ALL=C LC_ALL=C.UTF-8 LC_ALL=xx_XX.UTF-8 LANG=C.UTF-8 LANG=xx_XX.UTF-8; do
        command=(env "${unset_locale[@]}" "$setting" "$bin" "$@")
        for kind in file append pipe; do
            want=$expected
            case $kind in
                file) run "${command[@]}" >"$tmp/out" ;;
                append)
                    printf 'earlier\n' >"$tmp/out"
                    want=$tmp/appended
                    run "${command[@]}" >>"$tmp/out"
                    ;;
                pipe)
                    "${command[@]}" 2>"$tmp/err" | cat >"$tmp/out"
                    status=${PIPESTATUS[0]}
                    ;;
            esac
            expect_board "$name, $setting, $kind" "$want"
        done
    done
}

plain_checks() {
    { printf 'earlier\n' && cat "$expected"; } >"$tmp/appended"
    everywhere "no arguments"
    everywhere "--help" --help
    everywhere "--version" --version
    everywhere "a lone dash" -
    everywhere "many arguments" --help -v 42 '' 'two words' $'\xff' -- {1..1000}

    run "$bin" >"$tmp/out" < <(printf '1 2 3\nquit\n')
    expect_board "standard input is ignored"

    run "$bin" <&- >"$tmp/out"
    expect_board "closed standard input"

    run "$bin" >/dev/full
    expect "full device" 1 "mancala-board: write error: No space left on device"

    # A preloaded library that opens a file at start (libfaketime, under
    # reprotest) would be given the closed descriptor, and the board would go
    # there.
    run env -u LD_PRELOAD "$bin" >&-
    expect "closed standard output" 1 "mancala-board: write error: Bad file descriptor"

    run "$bin" 1</dev/null
    expect "read-only standard output" 1 "mancala-board: write error: Bad file descriptor"

    # A pipe whose reader is already gone: open the FIFO read-write so that
    # opening its write end does not block, then drop the only reader. Reading
    # and writing the one FIFO in one command is the point.
    mkfifo "$tmp/fifo"
    # shellcheck disable=SC2094
    exec 4<>"$tmp/fifo" 5>"$tmp/fifo" 4<&-

    run env --default-signal=PIPE "$bin" >&5
    expect "reader gone, SIGPIPE default" $((128 + 13)) ""

    run env --ignore-signal=PIPE "$bin" >&5
    expect "reader gone, SIGPIPE ignored" 1 "mancala-board: write error: Broken pipe"

    exec 5>&-
}

# Under strace: the diagnostic's single write, and failures that no device
# gives, injected into the program's own calls. Needs a machine that lets
# strace trace. LeakSanitizer cannot work under a tracer, so it is off there.
strace_checks() {
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

    # Each line leaves in one write of its own, as std::endl's flush gives
    # it, so that a reader of a pipe gets each line whole as soon as it is
    # finished. The board's text needs no escaping inside strace's quotes.
    while IFS= read -r line; do
        printf 'write(1, "%s\\n", %d) = %d\n' "$line" $((${#line} + 1)) $((${#line} + 1))
    done <"$expected" >"$tmp/want_writes"
    local calls=write,writev,pwrite64,pwritev,pwritev2
    local writes=(-qq -s 200 -e trace="$calls" -e signal=none -o "$tmp/writes")
    for kind in file pipe; do
        if [ "$kind" = file ]; then
            strace "${writes[@]}" "$bin" >"$tmp/out" 2>/dev/null
        else
            strace "${writes[@]}" "$bin" 2>/dev/null | cat >/dev/null
        fi
        # strace pads a short call out to a column before its result.
        grep -E "^(${calls//,/|})\\(1," "$tmp/writes" | sed 's/) *= /) = /' >"$tmp/board_writes"
        cmp -s "$tmp/board_writes" "$tmp/want_writes" ||
            fail "one write per line, to a $kind: the writes to standard output were: $(cat "$tmp/board_writes")"
    done

    # The diagnostic leaves in one write, so that another writer on the same
    # standard error cannot split it.
    strace -qq -s 100 -e trace=write -e signal=none -o "$tmp/trace" "$bin" >/dev/full 2>/dev/null
    grep -qF 'write(2, "mancala-board: write error: No space left on device\n", 52) = 52' "$tmp/trace" ||
        fail "diagnostic in one write: the writes were: $(grep 'write(2,' "$tmp/trace")"

    # call_number SYSCALL FD N: which call of SYSCALL, counting every one the
    # process makes (the loader's too), is its Nth on descriptor FD.
    call_number() {
        strace -qq -e trace="$1" -e signal=none -o "$tmp/calls" "$bin" >"$tmp/out" 2>/dev/null
        awk -v call="$1" -v fd="$2" -v n="$3" '
            index($0, call "(") == 1 { k++; if (index($0, call "(" fd ",") == 1 || index($0, call "(" fd ")") == 1) if (++m == n) { print k; exit } }
        ' "$tmp/calls"
    }
    second_write=$(call_number write 1 2)
    close=$(call_number close 1 1)
    if [ -z "$second_write" ] || [ -z "$close" ]; then
        fail "injected errors: no second write or no close of standard output in: $(cat "$tmp/calls")"
    else
        # inject SPEC...: a run with each SPEC (SYSCALL:error=ERRNO:when=N)
        # injected. Where the program made the Nth call, strace's trace must
        # show it failed; a program that stops earlier never makes it.
        inject() {
            local specs=() spec nth
            for spec in "$@"; do specs+=(-e "inject=$spec"); done
            run strace -qq -o "$tmp/injected" -e trace=write,close "${specs[@]}" "$bin" >"$tmp/out"
            for spec in "$@"; do
                nth=$(grep "^${spec%%:*}(" "$tmp/injected" | sed -n "${spec##*when=}p")
                [ -z "$nth" ] || [[ $nth == *"(INJECTED)"* ]] || fail "injecting $spec: the call was made but not failed: $nth"
            done
        }
        # Each reason is the error's own, not one message for all.
        for error in "ENOSPC No space left on device" "EDQUOT Disk quota exceeded" "EIO Input/output error"; do
            read -r name reason <<<"$error"
            inject "close:error=$name:when=$close"
            expect "closing standard output fails with $name" 1 "mancala-board: write error: $reason"
            cmp -s "$tmp/out" "$expected" || fail "closing standard output fails with $name: the board was not written before the close"

            inject "write:error=$name:when=$second_write"
            expect "the second line's write fails with $name" 1 "mancala-board: write error: $reason"
        done

        inject "write:error=ENOSPC:when=$second_write" "close:error=EIO:when=$close"
        expect "a write and the close both fail: one report" 1 "mancala-board: write error: No space left on device"
    fi
}

if [ "$mode" = plain ]; then
    plain_checks
elif command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
    strace_checks
else
    # In CI this fails: a strace that cannot trace would hide every check
    # under it.
    skip "strace is missing or cannot trace here (Debian: strace)" strace
fi

if [ "$mode" = strace ]; then
    finish "under strace"
fi
finish
