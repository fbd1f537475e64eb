# shellcheck shell=bash
# CI's gates, sourced from the checkout's top folder by their driver,
# .ci/run, and by the tooling test that checks them
# (tooling-tests/ci_self_test.sh): the gate runner, each gate and what it
# needs, the gates table and the verdict. Sourcing it defines them and runs
# nothing; the driver sets the traps and chooses the gates.

# The machine's own description of its release.
# shellcheck source=/dev/null
. /etc/os-release
release="${PRETTY_NAME:-$ID}"

# Each gate is a job of the one runner (.ci/jobs.sh): a subshell with
# errexit on, so that it stops at its first failing step (called as the
# condition of an if, or with ! or ||, a function would run with errexit
# off, and a failing step would go unnoticed), in the background, in a
# process group of its own, so that an interrupt of CI reaches everything
# the gate runs, not only this script. Each gate reports itself: it passes
# (status 0), fails, or, when it cannot run here, prints "skipped: REASON"
# and exits 77. CI's last line is made from these results (verdict).
# shellcheck source=.ci/jobs.sh
. .ci/jobs.sh
logs=""
gate_log() { # gate_log: sets the caller's log to a new log's path, in the gates' folder
    [ -n "$logs" ] || logs=$(mktemp -d) || { echo "cannot make a folder for the gates' logs in ${TMPDIR:-/tmp}" >&2; exit 1; }
    log=$logs/${#job_names[@]}.log
}
gate_field() { # gate_field ID FIELD: the gate's FIELD (what, scope, command) from the gates table
    local entry id what scope command
    for entry in "${gates[@]}"; do
        # shellcheck disable=SC2034 # each field is read by its name, through ${!2}
        IFS='|' read -r id what scope command <<<"$entry"
        [ "$id" != "$1" ] || { printf '%s\n' "${!2}"; return 0; }
    done
}
# The gates that ended, in the order they ended; and the releases each
# gate's log says the release check checked ("check: releases checked:
# RELEASE...").
ended=()
declare -A checked=()
recorded() { # recorded ID LOG: the gate ended, its log LOG
    ended+=("$1")
    checked[$1]=$(sed -n 's/^check: releases checked: //p' "$2" | tr '\n' ' ')
}
gate() { # gate ID COMMAND...: runs the gate, and at its failure, stops CI
    local what log
    what=$(gate_field "$1" what)
    echo
    echo "== gate on $release: $1${what:+: $what}"
    gate_log
    job_start --shown "$1" "$log" "${@:2}"
    job_wait "$1" || true
    recorded "$1" "$log"
    [[ ${job_outcome[$1]} != FAILED* ]] || { verdict; exit 1; }
}
# The gates that make fresh systems spend most of their time waiting on
# them, so when CI runs several gates, these (those the gates table runs
# by systems) run side by side from the start, each with its output in a
# log, shown in turn after the others.
background=()
gate_start() { # gate_start ID COMMAND...
    local log
    gate_log
    job_start "$1" "$log" "${@:2}"
    background+=("$1|$log")
}
gates_finish() { # waits for every gate started side by side, in order, showing each one's log
    local entry id log what
    for entry in "${background[@]}"; do
        IFS='|' read -r id log <<<"$entry"
        what=$(gate_field "$id" what)
        echo
        echo "== gate on $release: $id${what:+: $what} (run side by side; its log follows)"
        job_wait "$id" || true
        recorded "$id" "$log"
    done
    background=()
}

# nothing_left BUILD_DIR: each test runs with a TMPDIR of its own, under
# BUILD_DIR/tests/tmp/TEST; anything a test left there fails, naming it.
nothing_left() {
    local left
    left=$(find "$1/tests/tmp" -mindepth 2 -maxdepth 2 2>/dev/null | sed "s|^$1/tests/tmp/||")
    [ -z "$left" ] || { printf 'left in its TMPDIR by the test named first:\n%s\n' "$left"; return 1; }
}

readme_tests() {
    local test_command
    test_command=$(bash .ci/readme.sh tests)
    # What --fresh does: an earlier cache must not change what is tested,
    # nor what an earlier run left.
    rm -rf build/CMakeCache.txt build/CMakeFiles build/tests/tmp
    eval "$test_command"
    nothing_left build
}

workflow() { # workflow PRESET: the preset's workflow, afresh, and nothing left
    rm -rf "build/$1/tests/tmp"
    cmake --workflow --preset "$1" --fresh
    nothing_left "build/$1"
}
werror_gcc() { workflow dev; }
werror_clang() { workflow dev-clang; }
sanitizers() { workflow sanitize; }

# The dev build, for the gates that read it: up to date, and made if a gate
# runs alone.
dev_build() { cmake --preset dev >/dev/null && cmake --build --preset dev >/dev/null; }

# On the dev build: valgrind sees the heap only of a dynamically linked program.
memcheck() { # memcheck PROGRAM: fails on any error memcheck finds
    valgrind --quiet --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect "$1" >/dev/null
}
valgrind_run() {
    dev_build
    local program
    for program in build/dev/mancala-board build/dev/tests/mancala_test; do
        memcheck "$program" || return 1
    done
}

# tracked PATTERN...: the tracked files that match, one per line, less the
# known-bad fixtures that the self-test gives the gates; fails when there
# are none, so that no tool is run on an empty list. The checkout may
# belong to another user, which git refuses unless told it is safe.
tracked() {
    local files
    files=$(git -c safe.directory="$PWD" ls-files -- "$@" ':(exclude)tooling-tests/fixtures/')
    [ -n "$files" ] || { echo "no tracked files match: $*" >&2; return 1; }
    printf '%s\n' "$files"
}

# The analysers take whole groups of checks, so a newer release may find
# what an older one did not. On each Debian release that CI runs, each
# analyser must be the release listed here for it, and must find nothing;
# on any other (testing, unstable, a developer's newer system) a finding is
# a note, so that a newer tool does not fail the gate.
ci_codenames="bookworm trixie"
declare -A ci_analyser=(
    [bookworm/clang-tidy]=14 [bookworm/cppcheck]=2.10 [bookworm/shellcheck]=0.9
    [trixie/clang-tidy]=19 [trixie/cppcheck]=2.17 [trixie/shellcheck]=0.10
)
# This machine's release, as ci_analyser names them. Testing and unstable
# name the release to come, with no VERSION_ID. The self-test sets it to
# pretend another release.
analysed_on=""
[ -z "${VERSION_ID:-}" ] || analysed_on=${VERSION_CODENAME:-}
tool_release() { # tool_release TOOL: the installed TOOL's version, in full (14.0.6, 2.10, 0.9.0)
    local out status=0 version
    out=$("$1" --version 2>&1) || status=$?
    case $1 in
        clang-tidy) version=$(sed -n 's/.*LLVM version \([0-9][.0-9]*\).*/\1/p' <<<"$out") ;;
        cppcheck) version=$(sed -n 's/^Cppcheck \([0-9][.0-9]*\).*/\1/p' <<<"$out") ;;
        shellcheck) version=$(sed -n 's/^version: \([0-9][.0-9]*\).*/\1/p' <<<"$out") ;;
    esac
    version=${version%%$'\n'*}
    version=${version%.}
    if [ "$status" -ne 0 ] || [ -z "$version" ]; then
        echo "$1: the tool did not run: '$1 --version' gave status $status and no version: $out"
        return 127
    fi
    printf '%s\n' "$version"
}
at_precision() { # at_precision VERSION LISTED: VERSION with as many numbers as LISTED (14.0.6 as 14, 2.10.1 as 2.10)
    local IFS=. numbers listed
    read -ra numbers <<<"$1"
    read -ra listed <<<"$2"
    printf '%s\n' "${numbers[*]:0:${#listed[@]}}"
}
# judged TOOL COMMAND...: COMMAND, an analyser's run that fails on a
# finding, judged by this release and TOOL's.
judged() {
    local tool=$1 installed listed status=0
    shift
    installed=$(tool_release "$tool") || { printf '%s\n' "$installed"; return 127; }
    listed=${ci_analyser[$analysed_on/$tool]:-}
    if [ -n "$listed" ] && [ "$(at_precision "$installed" "$listed")" != "$listed" ]; then
        echo "$tool: $installed installed, $listed expected on $analysed_on, a release CI runs"
        return 1
    fi
    "$@" || status=$?
    [ "$status" -ne 0 ] || return 0
    # A tool that did not run (126, 127) or was killed found nothing.
    if [ -n "$listed" ] || [ "$status" -ge 126 ]; then return "$status"; fi
    echo "note: $tool $installed on ${analysed_on:-$release}, not a release CI runs ($ci_codenames): its findings above do not fail the gate"
}

# Each analyser as its gate runs it, on the files given: the gates give it
# the tracked files, the self-test its known-bad fixture.
run_tidy() { judged clang-tidy clang-tidy --quiet "$@"; }
run_cppcheck() {
    judged cppcheck cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
        --inline-suppr --std=c++17 --language=c++ --library=googletest \
        --suppress=missingIncludeSystem -I . "$@"
}
run_format() { clang-format --dry-run --Werror "$@"; }
run_shellcheck() { judged shellcheck shellcheck "$@"; }
# executable_scripts: reads "MODE PATH" lines, as git ls-files --stage gives
# them; fails on a file with a shebang that is not executable.
executable_scripts() {
    local mode file
    while read -r mode file; do
        if [ "$(head -c 2 "$file")" = '#!' ] && [ "$mode" != 100755 ]; then
            echo "$file has a shebang but is not executable in git (mode $mode)"
            return 1
        fi
    done
}

# clang-tidy checks a file once for each of its compile commands, and the
# misbuilt fixtures compile main.cpp again and again: it is given a database
# with each file's first command, which CMake writes for the first target
# that compiles it (main.cpp's is the program's).
tidy() {
    local files database status=0
    dev_build
    files=$(tracked '*.cpp') # the header is checked through the sources that include it
    mapfile -t files <<<"$files"
    database=$(mktemp -d) || { echo "cannot make a scratch folder in ${TMPDIR:-/tmp}" >&2; return 1; }
    jq 'unique_by(.file)' build/dev/compile_commands.json >"$database/compile_commands.json" &&
        run_tidy -p "$database" "${files[@]}" || status=$?
    rm -rf "$database"
    return "$status"
}

cppcheck_run() {
    local files
    files=$(tracked '*.cpp' '*.hpp')
    mapfile -t files <<<"$files"
    run_cppcheck "${files[@]}"
}

formatting() {
    local files
    files=$(tracked '*.cpp' '*.hpp')
    mapfile -t files <<<"$files"
    run_format "${files[@]}"
}

# Every tracked shell script (named *.sh, or with a shell in its shebang),
# the fixtures' scripts that the self-test runs among them, all but the
# known-bad one: the default checks of ShellCheck; and every file with a
# shebang executable in git. Shell kept in a heredoc or a quoted string is
# not a file, and is not read: scripts run in a system or a namespace are
# files of their own.
known_bad_script=tooling-tests/fixtures/unquoted.sh
shell_scripts() {
    local files scripts=() file first
    files=$(git -c safe.directory="$PWD" ls-files -- ":(exclude)$known_bad_script")
    while read -r file; do
        first=$(head -n 1 "$file")
        if [[ $file == *.sh ]] || grep -qE '^#!.*\b(ba|da)?sh\b' <<<"$first"; then scripts+=("$file"); fi
    done <<<"$files"
    [ ${#scripts[@]} -gt 0 ] || { echo "no shell scripts found" >&2; return 1; }
    run_shellcheck "${scripts[@]}"
    git -c safe.directory="$PWD" ls-files --stage -- ":(exclude)$known_bad_script" | awk '{ print $1, $4 }' | executable_scripts
}

# wrap_and_sort [FOLDER]: FOLDER (default debian/) as wrap-and-sort -ast
# lays out debian/, which Debian's tools and its CI pipeline expect: a copy
# is laid out, and any difference is shown.
wrap_and_sort() {
    local folder=${1:-debian} copy status=0
    copy=$(mktemp -d) || { echo "cannot make a scratch folder in ${TMPDIR:-/tmp}" >&2; return 1; }
    cp -r "$folder" "$copy/debian"
    (cd "$copy" && wrap-and-sort -ast) && diff -ru "$folder" "$copy/debian" || status=$?
    rm -rf "$copy"
    return "$status"
}

# The benchmark with a TMPDIR of its own, which it must leave empty. It
# builds and runs programs there, so that folder is made where programs
# can run (.ci/system.sh place: TMPDIR, or /var/tmp when TMPDIR is noexec,
# say), and deleted when the gate is stopped.
benchmark() {
    local tmp status=0 place
    place=$(bash .ci/system.sh place) || return 1
    tmp=$(mktemp -d "$place/mancala-board-bench-XXXXXX") || { echo "cannot make a scratch folder in $place" >&2; return 1; }
    # shellcheck disable=SC2064 # tmp is set now, and the trap is this gate's subshell's
    trap "rm -rf '$tmp'" EXIT
    trap 'exit 1' HUP INT TERM
    TMPDIR=$tmp bash bench/startup.sh --quick || status=$?
    if [ -n "$(ls -A "$tmp")" ]; then
        echo "the benchmark left in its TMPDIR: $(ls -A "$tmp")"
        status=1
    fi
    rm -rf "$tmp"
    return "$status"
}

# The gates that make fresh systems (.ci/system.sh), as root or as another
# user, need what only root can give: a subordinate ID range of the user's.
# Without it, they skip (and so fail in CI), saying how to give it.
systems() { # systems COMMAND...
    local why
    why=$(bash .ci/system.sh able) || { echo "skipped: $why"; exit 77; }
    "$@"
}

# Which release's package is checked from which host: the one table. Each
# release the release check names (packaging/check.sh --releases) is
# checked from a release CI runs on, where its own tools make and drive its
# systems: Debian 12 and unstable from Debian 12, Debian 13 from Debian 13
# (the trixie gate's system, from another host). On a host that is no
# release the table names, the release check checks all its releases.
declare -A checked_from=([bookworm]=bookworm [unstable]=bookworm [trixie]=trixie)
# checked_here HOST: the releases checked from HOST (a codename, or none),
# by the table, printed on one line; fails on a release of the release
# check's that the table has no host for.
checked_here() {
    local releases r here=()
    releases=$(bash packaging/check.sh --releases)
    [[ $releases =~ ^[a-z]+( [a-z]+)*$ ]] ||
        { echo "packaging/check.sh --releases printed '$releases', not its releases on one line" >&2; return 1; }
    for r in $releases; do
        [ -n "${checked_from[$r]:-}" ] ||
            { echo "packaging/check.sh checks $r, for which checked_from, in .ci/gates.sh, names no host" >&2; return 1; }
        [ "${checked_from[$r]}" != "$1" ] || here+=("$r")
    done
    if [[ " ${checked_from[*]} " == *" $1 "* ]]; then echo "${here[*]}"; else echo "$releases"; fi
}
# The release check, for the releases checked from here (packages_releases,
# set before the gates: the table's, or CI_RELEASE_CHECK's, a developer's
# choice).
# shellcheck disable=SC2086 # one word a release
packages() { bash packaging/check.sh ${packages_releases:?}; }

# The architectures gate, which must pass every architecture the README
# names (.ci/readme.sh architectures), whatever list the script was given.
architectures() {
    local expected out status=0 passed arch missing=()
    expected=$(bash .ci/readme.sh architectures)
    # Its output is the architectures' logs, shown at its end anyway.
    out=$(bash .ci/architectures.sh 2>&1) || status=$?
    printf '%s\n' "$out"
    [ "$status" -eq 0 ] || return "$status"
    passed=$(sed -n 's/^architectures: passed: //p' <<<"$out")
    for arch in $expected; do
        [[ " $passed " == *" $arch "* ]] || missing+=("$arch")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "architectures: FAILED: the README names ${missing[*]}, which the gate did not pass (passed: ${passed:-none})"
        return 1
    fi
}

# A fresh minimal system of another release (.ci/system.sh), with the
# checkout copied in: there the README's prerequisites line (as root, so
# without sudo), its build-and-run command and its test command
# (.ci/follow-readme.sh), then the gates that differ by release, from that
# release, the release check for the releases the table checks from it.
other_release() { # other_release SUITE
    local suite=$1 entry id scope there=()
    if [ "${VERSION_CODENAME:-}" = "$suite" ]; then
        echo "this machine runs $suite: the gates above were that release's"
        return 0
    fi
    share=$(mktemp -d) || { echo "cannot make a folder in ${TMPDIR:-/tmp} for the $suite system" >&2; return 1; }
    trap 'trap "" HUP INT TERM; rm -rf "$share"' EXIT
    trap 'exit 1' HUP INT TERM
    for entry in "${gates[@]}"; do
        IFS='|' read -r id _ scope _ <<<"$entry"
        [ "$scope" != release ] || there+=("$id")
    done
    bash .ci/system.sh checkout "$share/checkout.tar"
    cp .ci/follow-readme.sh "$share/"
    bash .ci/system.sh make "$share/system.tar" "$suite" --variant=minbase
    bash .ci/system.sh run "$share/system.tar" "$share" CI=true \
        bash /share/follow-readme.sh prerequisites build-and-run tests -- bash .ci/run "${there[@]}"
}

# The gates, ID|what it checks|scope|command, in the order CI runs them in
# turn; the gates run side by side (those run by systems) start before all of them.
# The scope: "release", a gate whose result differs by the release it runs
# on (its compilers, analysers and packaging tools), which the trixie gate
# runs again from Debian 13; "once", one that does not, or that runs the
# other releases itself.
gates=(
    "tests|the README's test command, in build/|once|readme_tests"
    "werror-gcc|the dev workflow: g++ with warnings as errors, and the tests|release|werror_gcc"
    "werror-clang|the dev-clang workflow: clang++ with warnings as errors, and the tests|release|werror_clang"
    "sanitizers|the sanitize workflow: the tests under AddressSanitizer and UndefinedBehaviorSanitizer|release|sanitizers"
    "valgrind|the program and the unit tests of the dev build under valgrind's memcheck|release|valgrind_run"
    "clang-tidy|.clang-tidy's groups of checks on the sources|release|tidy"
    "cppcheck|cppcheck's warning, style, performance and portability checks on the sources|release|cppcheck_run"
    "clang-format|the sources laid out as .clang-format says|once|formatting"
    "shellcheck|shellcheck's default checks on every shell script, and every script with a shebang executable in git|release|shell_scripts"
    "wrap-and-sort|debian/ as wrap-and-sort -ast lays it out|once|wrap_and_sort"
    "packages|the release check, packaging/check.sh, which builds and checks the package with Debian's own tools, for the releases checked from this one (checked_from, in .ci/gates.sh)|release|systems packages"
    "architectures|each architecture the README names for Debian 13, in a fresh Debian 13 system (under qemu-user where not native) made with the README's prerequisites: its build-and-run and test commands|once|systems architectures"
    "benchmark|the startup benchmark in quick mode: no time asserted; it fails only when the output or a figure is wrong|once|benchmark"
    "trixie|from another release, a fresh minimal Debian 13 system: the README's three lines as a newcomer runs them, then the gates that differ by release, the release check for Debian 13 among them|once|systems other_release trixie"
)

# The gates asked for (in the table's order), and the releases the
# release check is to check, from here and from the trixie gate's system:
# set before the gates run.
asked=() packages_releases="" trixie_releases=""
# verdict: CI's last line, made from the gates' results; it fails unless
# CI passed: only when every gate asked for ran in full, and the release
# check, where a gate ran it, checked every release it was to check.
verdict() {
    local entry id outcome passed=() failed=() skipped=() not_run=() never=() covered expected="" r problems=()
    for id in "${ended[@]}"; do
        outcome=${job_outcome[$id]}
        case $outcome in
            passed) passed+=("$id") ;;
            skipped:*) skipped+=("$id (${outcome#skipped: })") ;;
            *) failed+=("$id (${outcome#FAILED: })") ;;
        esac
    done
    for id in "${asked[@]}"; do [ -n "${job_outcome[$id]:-}" ] || not_run+=("$id"); done
    # The releases the release check was to check, and those the logs of the
    # packages and trixie gates say it checked.
    [ "${job_outcome[packages]:-}" != passed ] || expected=$packages_releases
    [ "${job_outcome[trixie]:-}" != passed ] || expected+=" $trixie_releases"
    covered=" ${checked[packages]:-} ${checked[trixie]:-} "
    for r in $expected; do
        [[ $covered == *" $r "* ]] || [[ " ${never[*]} " == *" $r "* ]] || never+=("$r")
    done
    [ ${#failed[@]} -eq 0 ] || problems+=("FAILED: $(printf '%s, ' "${failed[@]}")")
    [ ${#skipped[@]} -eq 0 ] || problems+=("skipped: $(printf '%s, ' "${skipped[@]}")")
    [ ${#never[@]} -eq 0 ] || problems+=("never checked by the release check (no 'check: releases checked:' line names them): ${never[*]}, ")
    [ ${#not_run[@]} -eq 0 ] || problems+=("not run to the end, since CI stopped: ${not_run[*]}, ")
    echo
    if [ ${#problems[@]} -gt 0 ]; then
        entry=$(printf '%s' "${problems[@]/%, /; }")
        echo "CI NOT passed on $release: ${entry%; }" >&2
        return 1
    fi
    echo "CI passed on $release: ${passed[*]}"
}
