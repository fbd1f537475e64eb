#!/usr/bin/env bash
# CI's gates and their runner, checked (.ci/gates.sh, which .ci/run
# drives): the runner, on a gate whose middle step fails, which must fail,
# and on gate names it does not know, which must exit 2; the runner,
# .ci/system.sh here and .ci/system.sh run, each stopped by TERM while a
# job whose clean-up takes seconds runs; each analyser's gate on its
# known-bad fixture in tooling-tests/fixtures, the executable-bit check on a
# script that is not executable, valgrind on a program with a memory error,
# the tests' TMPDIR check on a test that left a file, and the wrap-and-sort
# gate on a debian/ out of order, each of which must fail with its own
# finding; and the analysers' verdict, with stand-ins for each analyser
# that report a finding, as on each release CI runs and on one it does not.
# The stop of system.sh run needs a subordinate ID range (.ci/system.sh
# able); without one it is skipped, by the tests' rule (tests/lib.sh).
# Usage: ci_self_test.sh
set -euo pipefail
shopt -s inherit_errexit
# The gates read their files from the checkout's top folder.
cd "$(dirname "$0")/.."
# shellcheck source=tests/lib.sh
. tests/lib.sh
# shellcheck source=.ci/gates.sh
. .ci/gates.sh

stand_ins=$(mktemp -d) || { echo "FAIL: cannot make a scratch folder in ${TMPDIR:-/tmp}"; exit 1; }
scratch_systems=()
# Never silent: a step that stops the self-test early says so.
finished=""
# shellcheck disable=SC2317,SC2329 # run by the EXIT trap, which shellcheck cannot follow
on_exit() {
    local status=$?
    [ -n "$finished" ] || echo "FAIL: the self-test stopped early (exit status $status)"
    rm -rf --one-file-system "$stand_ins" "${scratch_systems[@]}"
}
trap on_exit EXIT

# shellcheck disable=SC2317,SC2329 # called by gate, which shellcheck cannot follow
middle_fails() { true; false; true; }
# The gates' logs go with the self-test's scratch folder, which its own
# EXIT trap deletes.
logs=$stand_ins/logs
mkdir "$logs"
set +e
out=$(gate "a failing middle step" middle_fails 2>&1)
status=$?
set -e
if [ "$status" -eq 0 ] || ! grep -q '^== a failing middle step: FAILED: exit status 1 ' <<<"$out" ||
    ! grep -q "^CI NOT passed on .*: FAILED: a failing middle step (exit status 1)" <<<"$out"; then
    fail "a gate whose middle step fails: exit status $status, without its FAILED verdict: $out"
fi

# A name that is no gate's, and a prefix of one.
for name in no-such-gate test; do
    set +e
    bash .ci/run "$name" >"$stand_ins/out" 2>&1
    status=$?
    set -e
    [ "$status" -eq 2 ] || fail "the gate name '$name': exit status $status, expected 2: $(cat "$stand_ins/out")"
done

# until_then END COMMAND...: COMMAND, tried every 0.1 s until it
# succeeds, or until SECONDS reaches END: a bound on a hang.
until_then() {
    while [ "$SECONDS" -lt "$1" ]; do
        "${@:2}" && return 0
        sleep 0.1
    done
    "${@:2}"
}
# shellcheck disable=SC2317,SC2329 # called by until_then too, which shellcheck cannot follow
gone() { [ ! -e "/proc/$1" ] || grep -q '^State:.*zombie' "/proc/$1/status" 2>/dev/null; }
# session SID: the processes of the session SID, zombies aside.
session() {
    local all status=0
    all=$(ps -o pid=,stat=,args= -s "$1") || status=$?
    if [ "$status" -gt 1 ]; then echo "(ps failed, exit status $status)"; fi
    awk '$2 !~ /^Z/' <<<"$all"
}
# The job stopped, whose clean-up takes 3 s (see the script).
job=$PWD/tooling-tests/fixtures/slow-cleanup-job.sh
# shellcheck disable=SC2317,SC2329 # called by until_then, which shellcheck cannot follow
cleaning() { [ -e "$1/cleaning" ] || gone "$2"; }
# The folder the job writes in: its process group, then when it runs, when
# its clean-up begins, and when that is done.
stop=$stand_ins/stop
# stopped [--in-system] NAME WORK COMMAND...: COMMAND, which runs the job
# with the folder stop, started in a session of its own, and stopped by
# TERM once the job runs, then by a second TERM, to its whole process
# group, during the job's clean-up. It must return within 30 s, with the
# job's clean-up done, leaving nothing in its session or the job's
# process group (which may be of another session), and no folder in WORK
# or mount. --in-system: the job runs in a system's PID namespace, whose
# process group numbers mean nothing here; its processes are in the
# session.
stopped() {
    local in_system="" name work leader sid left end group=""
    [ "$1" != --in-system ] || { in_system=yes; shift; }
    name=$1 work=$2
    shift 2
    rm -rf "$stop"
    mkdir "$stop"
    setsid "$@" >"$stand_ins/stopped.out" 2>&1 &
    leader=$!
    if ! until_then $((SECONDS + 30)) test -e "$stop/started"; then
        fail "$name: its job never started: $(cat "$stand_ins/stopped.out")"
    elif sid=$(ps -o sid= -p "$leader") && [ "${sid// /}" != "$leader" ]; then
        fail "$name: not the leader of a session of its own (session '$sid')"
    else
        kill -TERM "$leader"
        end=$((SECONDS + 30))
        if until_then "$end" cleaning "$stop" "$leader"; then kill -TERM -- "-$leader" 2>/dev/null || true; fi
        if ! until_then "$end" gone "$leader"; then
            fail "$name, stopped by TERM, did not return within 30 s"
        elif [ ! -e "$stop/cleaned" ]; then
            fail "$name, stopped by TERM, returned before its job's clean-up was done: $(cat "$stand_ins/stopped.out")"
        fi
    fi
    left=$(session "$leader")
    [ -n "$in_system" ] || group=$(cat "$stop/group" 2>/dev/null) || true
    group=${group// /}
    if [ -n "$group" ]; then
        # Read first: ps exits 1 when it finds none.
        left+=$(ps -o pid=,stat=,args= -g "$group" || true)
        left=$(awk '$2 !~ /^Z/' <<<"$left")
    fi
    if [ -n "$left" ]; then
        fail "$name, stopped by TERM, left running:"$'\n'"$left"
        # shellcheck disable=SC2046 # one word a process ID
        kill -KILL $(awk '{ print $1 }' <<<"$left") 2>/dev/null || true
    fi
    wait "$leader" 2>/dev/null || true
    left=$(
        compgen -G "$work/mancala-board-system-*" || true
        mounts=$(findmnt -rn -o TARGET) || echo "(findmnt failed)"
        grep -F "$work" <<<"${mounts:-}" || true
    )
    [ -z "$left" ] || fail "$name, stopped by TERM, left: $left"
}
stopped "the gate runner" "$stand_ins" bash .ci/run --sleeper bash "$job" "$stop"

# systems_tmp: a new folder where system.sh's work folder can hold
# systems (.ci/system.sh place: this TMPDIR, or /var/tmp), printed; the
# EXIT trap deletes it.
systems_tmp() {
    local folder
    folder=$(mktemp -d "$(bash .ci/system.sh place)/mancala-board-self-test-XXXXXX")
    chmod 755 "$folder"
    printf '%s\n' "$folder"
}
here_tmp=$(systems_tmp)
scratch_systems+=("$here_tmp")
stopped ".ci/system.sh here" "$here_tmp" env TMPDIR="$here_tmp" bash .ci/system.sh here bash "$job" "$stop"

# tiny_system TARBALL: a system that takes no time to make, for system.sh
# run: what the job runs there (bash, env, which enter-system.sh's chroot
# runs, sleep and ps), with what ldd says they load, the job itself, and
# the folders enter-system.sh mounts on or writes in. The top folders that
# are links here (a merged /usr) are links there too, so that each file
# keeps the path the loader asks for. Called as a condition, where errexit
# is off: each step says when it fails.
tiny_system() {
    local tree=$stand_ins/tiny-system top target program path files=() loaded
    mkdir "$tree" || return 1
    for top in bin sbin lib lib32 lib64 libx32; do
        [ -L "/$top" ] || continue
        target=$(readlink "/$top")
        # An absolute link would lead the copies below out of the tree.
        [[ $target != /* ]] || { echo "/$top links to $target, not to a folder beside it"; return 1; }
        ln -s "$target" "$tree/$top" && mkdir -p "$tree/$target" || return 1
    done
    for program in bash env sleep ps; do
        path=$(command -v "$program") || { echo "$program is not installed"; return 1; }
        loaded=$(ldd "$path") || { echo "ldd cannot read $path: $loaded"; return 1; }
        files+=("$path")
        mapfile -t -O "${#files[@]}" files < <(awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' <<<"$loaded")
    done
    cp -L --parents "${files[@]}" "$tree" &&
        cp "$job" "$tree/slow-cleanup-job.sh" &&
        mkdir -p "$tree/proc" "$tree/dev" "$tree/sys" "$tree/etc" "$tree/share" "$tree/root" &&
        tar --owner=0 --group=0 --numeric-owner -C "$tree" -cf "$1" .
}
# The job in the system writes in /share, the folder stop.
if ! why=$(bash .ci/system.sh able); then
    # With CI=true a failure, counted; the other checks go on.
    skipped ".ci/system.sh run, stopped by TERM: not checked, since this user cannot make systems: $why" || true
elif ! made=$(tiny_system "$stand_ins/tiny-system.tar" 2>&1); then
    fail "the system for .ci/system.sh run cannot be made: $made"
else
    run_tmp=$(systems_tmp)
    scratch_systems+=("$run_tmp")
    stopped --in-system ".ci/system.sh run" "$run_tmp" env TMPDIR="$run_tmp" \
        bash .ci/system.sh run "$stand_ins/tiny-system.tar" "$stop" bash /slow-cleanup-job.sh /share
fi

# ci_release: this machine's release is one CI runs.
ci_release() { [ -n "$analysed_on" ] && [[ " $ci_codenames " == *" $analysed_on "* ]]; }
# rejected NAME FINDING REPORTS COMMAND...: COMMAND, a gate's check on
# its known-bad input, must fail, and its output must hold FINDING, the
# report of the fault that the input holds; every line of the output
# that matches REPORTS (an extended regular expression, or none), the
# tool's form of a report, must hold FINDING too. A tool that did not
# run (exit status 126 or 127, or killed), or a failure without the
# finding or with another, fails the self-test. On a release CI does
# not run, an analyser's finding is a note, with the finding above it.
rejected() {
    local name=$1 finding=$2 reports=$3 status=0 out besides=""
    shift 3
    "$@" >"$stand_ins/out" 2>&1 || status=$?
    out=$(cat "$stand_ins/out")
    if [ -n "$reports" ]; then
        besides=$(grep -E -- "$reports" <<<"$out" || true)
        besides=$(grep -vF -- "$finding" <<<"$besides" || true)
    fi
    if [ "$status" -ge 126 ]; then
        fail "$name: the tool did not run (exit status $status): $out"
    elif ! grep -qF -- "$finding" <<<"$out"; then
        if [ "$status" -eq 0 ]; then
            fail "$name: its known-bad input passed, without '$finding': $out"
        else
            fail "$name: failed (exit status $status), but not for '$finding': $out"
        fi
    elif [ -n "$besides" ]; then
        fail "$name: its known-bad input has findings besides '$finding': $besides"
    elif [ "$status" -eq 0 ] && { ci_release || ! grep -q '^note: ' <<<"$out"; }; then
        fail "$name: its known-bad input passed: $out"
    fi
}
rejected "clang-tidy" "[cert-err33-c" ': (error|warning): ' run_tidy tooling-tests/fixtures/unchecked.cpp -- -std=c++17
rejected "cppcheck" "[unreadVariable]" ': (error|warning|style|performance|portability|information): ' \
    run_cppcheck tooling-tests/fixtures/unused.cpp
rejected "clang-format" "[-Wclang-format-violations]" ': (error|warning): ' run_format tooling-tests/fixtures/brace.cpp
rejected "shellcheck" "SC2086 (info)" ' SC[0-9]+ \(' run_shellcheck "$known_bad_script"
rejected "the executable-bit check" "has a shebang but is not executable in git" '.' \
    executable_scripts <<<"100644 $known_bad_script"
if c++ -g -O0 -o "$stand_ins/uninitialised" tooling-tests/fixtures/uninitialised.cpp 2>"$stand_ins/out"; then
    rejected "valgrind" "Conditional jump or move depends on uninitialised value" "" memcheck "$stand_ins/uninitialised"
else
    fail "the valgrind fixture does not build: $(cat "$stand_ins/out")"
fi
mkdir -p "$stand_ins/build/tests/tmp/mancala-board.tidy" "$stand_ins/build/tests/tmp/mancala-board.untidy"
: >"$stand_ins/build/tests/tmp/mancala-board.untidy/left-behind"
rejected "the tests' TMPDIR check" "mancala-board.untidy/left-behind" "" nothing_left "$stand_ins/build"
rm "$stand_ins/build/tests/tmp/mancala-board.untidy/left-behind"
nothing_left "$stand_ins/build" >"$stand_ins/out" 2>&1 ||
    fail "the tests' TMPDIR check, on TMPDIRs left empty: $(cat "$stand_ins/out")"
rejected "wrap-and-sort" "+ groff-base <!nocheck>," "" wrap_and_sort tooling-tests/fixtures/debian-unsorted

# The analysers' verdict, with stand-ins (one script, by the name it is
# called by): each prints its VERSION as the real tool does, or a
# finding, and exits with STATUS.
mkdir "$stand_ins/bin"
for tool in clang-tidy cppcheck shellcheck; do
    ln -s "$PWD/tooling-tests/fixtures/analyser-standin.sh" "$stand_ins/bin/$tool"
done
# analysers_verdict CODENAME TOOL VERSION STATUS EXPECTED: the stand-in for TOOL,
# of VERSION, exiting with STATUS, judged as on CODENAME (none: unstable).
# EXPECTED: 'finding', it fails for the finding; 'version', it fails
# for its version, naming the one expected; 'note', it passes with a
# note; 'failed', it fails.
analysers_verdict() {
    local codename=$1 tool=$2 version=$3 expected=$5 status=0 out
    (
        export VERSION=$version STATUS=$4 PATH=$stand_ins/bin:$PATH
        analysed_on=$codename judged "$tool" "$tool" x
    ) >"$stand_ins/out" 2>&1 || status=$?
    out=$(cat "$stand_ins/out")
    local as="$tool $version on ${codename:-unstable}, its finding exiting $4"
    case $expected in
        finding)
            if [ "$status" -eq 0 ] || ! grep -qF "a finding" <<<"$out" || grep -qE '^note: |expected on' <<<"$out"; then
                fail "$as: status $status, expected to fail for its finding: $out"
            fi
            ;;
        version)
            if [ "$status" -eq 0 ] || ! grep -qF "$tool: $version installed, ${ci_analyser[$codename/$tool]} expected on $codename" <<<"$out"; then
                fail "$as: status $status, expected to fail for its version: $out"
            fi
            ;;
        note)
            if [ "$status" -ne 0 ] || ! grep -q "^note: $tool $version on " <<<"$out"; then
                fail "$as: status $status, expected to pass with a note: $out"
            fi
            ;;
        failed) [ "$status" -ne 0 ] || fail "$as: passed, expected to fail: $out" ;;
    esac
}
# full VERSION: VERSION as a tool prints it, with three numbers (2.10 as 2.10.1).
full() {
    local version=$1
    while [[ $version != *.*.* ]]; do version+=.1; done
    printf '%s\n' "$version"
}
for tool in clang-tidy cppcheck shellcheck; do
    for codename in $ci_codenames; do
        analysers_verdict "$codename" "$tool" "$(full "${ci_analyser[$codename/$tool]}")" 1 finding
        for other in $ci_codenames; do
            [ "$other" = "$codename" ] || analysers_verdict "$codename" "$tool" "$(full "${ci_analyser[$other/$tool]}")" 1 version
        done
    done
    for codename in "" forky; do
        analysers_verdict "$codename" "$tool" 99.0.1 1 note
        # A tool that did not run, or was killed, found nothing.
        analysers_verdict "$codename" "$tool" 99.0.1 127 failed
        analysers_verdict "$codename" "$tool" 99.0.1 139 failed
    done
done
finished=yes
finish "(the gate runner and the stops, each gate on its known-bad input, and the analysers' verdict)"
