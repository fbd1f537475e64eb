# shellcheck shell=bash
# CI's gates, sourced from the checkout's top folder by .ci/run,
# tooling-tests/ci_self_test.sh and packaging/check.sh: the tools' calls,
# the gates table and each gate. Sourcing it runs nothing.

# Each tool's call on the files given: the gates give it the tracked files,
# the self-test its known-bad input.
tidy() { clang-tidy --quiet "$@"; }
run_cppcheck() {
    cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability --inline-suppr \
        --std=c++17 --language=c++ --library=googletest --suppress=missingIncludeSystem -I . "$@"
}
run_format() { clang-format --dry-run --Werror "$@"; }
memcheck() { valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect "$@"; }
# shell_scripts: reads file names, one a line, and prints those that are
# shell scripts: named *.sh, or with a shell's shebang, whatever their name.
shell_scripts() {
    local file first
    while IFS= read -r file; do
        first=""
        IFS= read -r first <"$file" || true
        case $file in *.sh) echo "$file"; continue ;; esac
        [[ ! $first =~ ^\#!(/usr)?/bin/(env\ +)?(sh|bash|dash)([[:space:]]|$) ]] || echo "$file"
    done
}
# early_readers FILE...: no producer is piped into a reader that may stop
# before the producer ends (grep -q, grep -m, head): under pipefail, the
# producer's SIGPIPE then fails the pipeline at random.
early_readers() {
    local found
    found=$(grep -nE '[|][[:space:]]*(grep[[:space:]]([^|]*[[:space:]])?(-[a-zA-Z]*[qm]|--quiet|--silent|--max-count)|head)([[:space:]]|$)' "$@") || true
    [ -z "$found" ] || { printf '%s\n' "$found" | sed 's/$/  <- a pipe into a reader that may stop early; read into a variable first/'; return 1; }
}
# executable_scripts: reads "MODE OBJECT STAGE PATH" lines, as git ls-files --stage gives them.
executable_scripts() {
    local mode file
    while read -r mode _ _ file; do
        [ "$(head -c 2 "$file")" != '#!' ] || [ "$mode" = 100755 ] ||
            { echo "$file has a shebang but is not executable in git (mode $mode)"; return 1; }
    done
}
# nothing_left BUILD_DIR: each test has a TMPDIR of its own under
# BUILD_DIR/tests/tmp, which it must leave empty.
nothing_left() {
    local left
    left=$(find "$1/tests/tmp" -mindepth 2 -maxdepth 2 2>/dev/null | sed "s|^$1/tests/tmp/||")
    [ -z "$left" ] || { printf 'left in its TMPDIR by the test named first:\n%s\n' "$left"; return 1; }
}
# test_rules: reads ctest --show-only=json-v1; every test has a timeout of
# 300 s at most, so that a hung one fails by name, within minutes.
test_rules() {
    local untimed
    untimed=$(jq -r '.tests[] | select([.properties[]? | select(.name == "TIMEOUT" and .value > 0 and .value <= 300)] == []) | .name')
    [ -z "$untimed" ] || { printf 'tests without a timeout of 300 s at most:\n%s\n' "$untimed"; return 1; }
}
# wrap_and_sort FOLDER: FOLDER (a debian/) as wrap-and-sort -ast lays it out, shown as a diff.
wrap_and_sort() {
    local copy status=0
    copy=$(mktemp -d)
    cp -r "$1" "$copy/debian"
    (cd "$copy" && wrap-and-sort -ast) && diff -ru "$1" "$copy/debian" || status=$?
    rm -rf "$copy"
    return "$status"
}
# gate_names FILE: the script lines `bash .ci/run GATE...` of the pipeline
# FILE, read by YAML's own parser, name only gates of .ci/run, and every host gate.
gate_names() {
    local named bad
    named=$(/usr/bin/python3 -c 'import sys, yaml
for job in yaml.safe_load(open(sys.argv[1])).values():
    print(*job.get("script", []) if isinstance(job, dict) else [], sep="\n")' "$1" | sed -n 's/^bash \.ci\/run \([a-z0-9 -]*\)$/\1/p' | tr -s ' ' '\n')
    bad=$(grep -vxF -f <(list | awk '{ print $1 }') <<<"$named" | sed '/^$/d') || true
    [ -z "$bad" ] || { echo "$1 names the gate '${bad//$'\n'/\', \'}', which .ci/run does not know"; return 1; }
    bad=$(printf '%s\n' "${gates[@]}" | awk -F'|' '$2 == "turn" { print $1 }' | grep -vxF -f <(printf '%s\n' "$named")) || true
    [ -z "$bad" ] || { echo "$1 does not run the host gate '${bad//$'\n'/\', \'}'"; return 1; }
}
# verdict LOGS GATE...: from parallel's job logs and output in LOGS, each
# gate's time and verdict (0 passed, 77 skipped, saying why; with CI=true a
# skip fails), and above it why each failed: its tools' reports, or its end.
verdict() {
    local logs=$1 id status took passed=() skipped=() failed=() verdict gate log lines
    local why='FAIL|: Failure$|\((Failed|Timeout)\)|(^|\s)[EW]: |(^|[^-[:alnum:]])[Ee]rror([^-[:alnum:]]|$)|command not found|: not found|^In \S+ line [0-9]+:|SC[0-9]{4}|check: |left behind|has no line|skipped: |without a timeout|^diff: .*No such file|CI NOT passed'
    shift
    for id; do
        status="" took=""
        read -r status took < <(awk -v id="$id" -F'\t' 'FNR > 1 && $NF ~ " " id "$" { printf "%s %d s\n", $7, $4 }' "$logs"/*.jobs) || true
        case ${status:-none} in
            0) passed+=("$id ($took)") ;;
            77) skipped+=("$id ($(sed -n "s/^$id\tskipped: //p" "$logs"/*.log | tail -n 1))") ;;
            *) failed+=("$id${took:+ ($took)}") ;;
        esac
    done
    [ "${CI:-}" != true ] || [ ${#skipped[@]} -eq 0 ] || failed+=("${skipped[@]/%/, which CI=true does not allow}")
    verdict="passed: ${passed[*]:-none}"
    [ ${#skipped[@]} -eq 0 ] || verdict+="; skipped: $(printf '%s, ' "${skipped[@]}")"
    for gate in "${failed[@]}"; do
        log=$(sed -n "s/^${gate%% *}\t//p" "$logs"/*.log)
        lines=$(grep -E -- "$why" <<<"$log" | grep -v 'but ignoring error' | awk '!seen[$0]++') || lines=$(tail -n 15 <<<"$log")
        printf '== why %s failed (its whole log is above):\n%s\n' "${gate%% *}" "$(awk 'NR <= 15 { print substr($0, 1, 300) } END { if (NR > 15) print "... and " NR - 15 " lines more like these above" }' <<<"$lines")" >&2
    done
    [ ${#failed[@]} -eq 0 ] || { echo "CI NOT passed on $PRETTY_NAME: FAILED: ${failed[*]}; ${verdict%, }" >&2; return 1; }
    echo "CI passed on $PRETTY_NAME: ${verdict%, }"
}

# The gates: ID|kind (turn: one at a time; side: makes fresh systems, side
# by side)|the Debian packages it needs, beyond the README's prerequisites
# for a gate that makes no system|what it checks. The tools' Recommends that
# the gates rely on are named (they are installed without): mmdebstrap's
# for unshare mode and foreign architectures, gbp's pristine-tar, and the
# ip that Debian 13's sbuild brings the build's loopback up with.
tooling="git jq clang-tidy clang-format cppcheck shellcheck valgrind python3-debian devscripts yamllint man-db distro-info-data git-buildpackage pristine-tar dpkg-dev"
systems="git mmdebstrap uidmap arch-test gpg libdistro-info-perl libdpkg-perl"
gates=(
    "tests|turn|jq|the README's test command, as the README gives it, in build/"
    "werror-gcc|turn|$tooling|the dev workflow preset: g++, warnings as errors, every test"
    "werror-clang|turn|clang $tooling|the dev-clang workflow preset: clang++, warnings as errors, every test"
    "sanitizers|turn|$tooling|the sanitize workflow preset: every test under ASan and UBSan"
    "valgrind|turn|valgrind|the program and its unit tests under valgrind's memcheck"
    "clang-tidy|turn|clang-tidy git jq|.clang-tidy's checks on the sources"
    "cppcheck|turn|cppcheck git|cppcheck's warning, style, performance and portability checks"
    "clang-format|turn|clang-format git|the sources laid out as .clang-format says"
    "shellcheck|turn|shellcheck git|shellcheck on every shell script; every script with a shebang executable"
    "wrap-and-sort|turn|devscripts python3-debian|debian/ as wrap-and-sort -ast lays it out"
    "pipelines|turn|yamllint|.gitlab-ci.yml and debian/salsa-ci.yml: yamllint, and each gate they name"
    "benchmark|turn|hyperfine jq time valgrind|bench/startup.sh --quick: no time asserted"
    "release|turn|$tooling|HACKING.md's release block, twice, in a scratch clone: each release's tagged commit"
    "packages|side|$systems cmake g++ make sbuild iproute2 autopkgtest piuparts blhc devscripts git-buildpackage pristine-tar dpkg-dev python3-debian|the package for debian/changelog's release: packaging/check.sh"
    "readme|side|$systems|the README's quick start and Packages lines, in a fresh system of each release"
    "newest|side|$systems|in a fresh system of the newest release, the gates whose verdict depends on the release"
    "architectures|side|$systems qemu-user-static binfmt-support|the README's build-and-run and test lines in fresh systems of the newest release, for each architecture"
)
# The gates whose verdict depends on the release: its compilers and analysers.
by_release=(werror-gcc werror-clang sanitizers valgrind clang-tidy cppcheck shellcheck)
# The Debian releases CI checks, oldest first; the architectures beside amd64, in the newest.
releases=(bookworm trixie)
arches=(i386 arm64 armhf riscv64)
list() { local g; for g in "${gates[@]}"; do IFS='|' read -r id _ _ what <<<"$g"; printf '%-14s %s\n' "$id" "$what"; done; }
field() { local g; for g in "${gates[@]}"; do [ "${g%%|*}" != "$1" ] || cut -d'|' -f"$2" <<<"$g"; done; }

# tracked [OPTION...] -- PATTERN...: git ls-files of the tracked files that
# match, less the known-bad fixtures. The checkout may be another user's,
# which git refuses unless told it is safe.
tracked() { git -c safe.directory="$PWD" ls-files "$@" ':(exclude)tooling-tests/fixtures/'; }
dev_build() { cmake --preset dev >/dev/null && cmake --build --preset dev >/dev/null; }
workflow() {
    rm -rf "build/$1/tests/tmp"
    cmake --workflow --preset "$1" --fresh
    ctest --test-dir "build/$1" --show-only=json-v1 | test_rules
    nothing_left "build/$1"
}
skip() { echo "skipped: $*"; exit 77; }

# run_gate GATE: the gate, with a TMPDIR of its own, private (mode 700) as
# libpam-tmpdir gives each user one, which it must leave empty. Stopped
# (HUP, INT, TERM), it ends once the command it waits for has ended.
run_gate() {
    TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/ci-$1.XXXXXX")
    export TMPDIR
    trap gate_ended EXIT
    trap 'exit 1' HUP INT TERM
    "gate_${1//-/_}"
}
# gate_ended: the gate's status, made a failure when it left anything in its
# TMPDIR, or its open folder (open_tmpdir) cannot be removed; both are removed.
gate_ended() {
    local status=$? left
    left=$(find "$TMPDIR" -mindepth 1 -maxdepth 2 -printf 'TMPDIR/%P\n' | LC_ALL=C sort)
    rm -rf "$TMPDIR"
    [ -z "${open_tmp:-}" ] || rm -rf "$open_tmp" 2>/dev/null || true
    [ -z "${open_tmp:-}" ] || [ ! -e "$open_tmp" ] || left+=$'\n'"$open_tmp, which cannot be removed"
    [ -z "$left" ] || { printf 'left behind by the gate:\n%s\n' "$left"; status=1; }
    exit "$status"
}
# open_tmpdir: sets open_tmp to a folder for tools whose subordinate IDs
# work in it (mmdebstrap's unshare mode), which cannot pass through a
# private TMPDIR: in /var/tmp, mode 755. gate_ended removes it.
open_tmpdir() {
    [ -n "${open_tmp:-}" ] || { open_tmp=$(mktemp -d /var/tmp/mancala-board-ci.XXXXXX) && chmod 755 "$open_tmp"; }
}
can_make_systems() {
    grep -q "^$(id -un):" /etc/subuid 2>/dev/null ||
        skip "$(id -un) has no subordinate ID range in /etc/subuid, which fresh systems need (root gives one: usermod --add-subuids FIRST-LAST --add-subgids FIRST-LAST $(id -un))"
}
# runner_checkout DEPTH FOLDER: this commit, in FOLDER as GitLab's runner checks one out:
# git init, the remote origin with git's default refspec, the branch (on a
# detached HEAD, the commit) fetched DEPTH commits deep, the commit detached.
runner_checkout() {
    local git=(git -c safe.directory="$PWD") commit branch ref
    commit=$("${git[@]}" rev-parse HEAD) ref=$commit
    ! branch=$("${git[@]}" symbolic-ref -q --short HEAD) || ref="+refs/heads/$branch:refs/remotes/origin/$branch"
    "${git[@]}" init -q "$2" && "${git[@]}" -C "$2" remote add origin "file://$PWD"
    "${git[@]}" -C "$2" fetch -q --depth "$1" origin "$ref" && "${git[@]}" -C "$2" checkout -q --detach "$commit"
}
# checkout: build/ci/checkout.tar for the fresh systems, owned by root: the files
# here, tracked or not, less what .gitignore names, and the repository as GitLab's
# runner fetches it (20 deep), whatever this checkout is; made before the gates run.
checkout() {
    rm -rf build/ci && mkdir -p build/ci
    runner_checkout 20 build/ci/clone
    git -c safe.directory="$PWD" ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --owner=0 --group=0 --numeric-owner -cf build/ci/checkout.tar
    tar --owner=0 --group=0 --numeric-owner -C build/ci/clone -rf build/ci/checkout.tar .git
}
# in_system SUITE [MMDEBSTRAP-OPTION...] -- COMMAND...: sets system to the
# mmdebstrap call that runs COMMAND as root in the checkout, unpacked in a
# fresh minimal system of SUITE; mmdebstrap makes, enters and removes it,
# in the open folder (open_tmpdir). COMMAND gets the system's own /tmp.
in_system() {
    local suite=$1 options=()
    shift
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    open_tmpdir
    # shellcheck disable=SC2016 # $1 is the hook's: the system's folder
    system=(env TMPDIR="$open_tmp" mmdebstrap --mode=unshare --variant=minbase "${options[@]}"
        --customize-hook='mkdir "$1/root/mancala-board"' --customize-hook="tar-in $PWD/build/ci/checkout.tar /root/mancala-board"
        --customize-hook="chroot \"\$1\" env -u TMPDIR -C /root/mancala-board $(printf '%q ' "$@")" "$suite" /dev/null)
}
# packages_for GATE...: the Debian packages those gates need, on one line;
# for those that make no system, the README's prerequisites among them.
packages_for() {
    local id
    for id in "$@"; do
        [ "$(field "$id" 2)" = side ] || bash .ci/readme.sh prerequisite-packages
        field "$id" 3
    done | tr ' ' '\n' | sed '/^$/d' | sort -u | paste -s -d ' '
}

gate_tests() {
    rm -rf build/CMakeCache.txt build/CMakeFiles build/tests/tmp
    bash .ci/readme.sh --run tests
    ctest --test-dir build --show-only=json-v1 | test_rules
    nothing_left build
}
gate_werror_gcc() { workflow dev; }
gate_werror_clang() { workflow dev-clang; }
gate_sanitizers() { workflow sanitize; }
gate_valgrind() { dev_build; memcheck build/dev/mancala-board; memcheck build/dev/tests/mancala_test; }
# main.cpp is compiled by the misbuilt programs too: clang-tidy gets the program's command.
gate_clang_tidy() {
    dev_build
    mkdir -p build/tidy
    jq 'unique_by(.file)' build/dev/compile_commands.json >build/tidy/compile_commands.json
    mapfile -t files < <(tracked -- '*.cpp')
    tidy -p build/tidy "${files[@]}"
}
gate_cppcheck() { mapfile -t files < <(tracked -- '*.cpp' '*.hpp'); run_cppcheck "${files[@]}"; }
gate_clang_format() { mapfile -t files < <(tracked -- '*.cpp' '*.hpp'); run_format "${files[@]}"; }
gate_shellcheck() {
    mapfile -t files < <(tracked -- | shell_scripts)
    files+=(tooling-tests/fixtures/lib-steps.sh) # a stand-in the tooling's tests run, not a known-bad input
    shellcheck "${files[@]}"
    early_readers "${files[@]}"
    tracked --stage -- | executable_scripts
}
gate_wrap_and_sort() { wrap_and_sort debian; }
gate_pipelines() {
    yamllint --strict .gitlab-ci.yml debian/salsa-ci.yml
    gate_names .gitlab-ci.yml
}
# The benchmark builds and runs programs in its TMPDIR: one in build/, where
# programs can run whatever TMPDIR is.
gate_benchmark() { rm -rf build/bench-tmp; mkdir -p build/bench-tmp; TMPDIR=$PWD/build/bench-tmp bash bench/startup.sh --quick; rmdir build/bench-tmp; }
# gate_release: HACKING.md's release block, as read from it, in a scratch
# clone on a branch main: what remains of it here (on a release commit, what
# follows its CI line; else all), then all of it for the next version. Its CI
# line, which would run this gate again, is left out: each tagged commit
# gets instead the tests labelled release, whose verdict a release can
# change, and each final and tagged commit the package check up to its
# source package. It must leave the tree clean.
gate_release() {
    local block rest ci=$'\nCI=true bash .ci/run\n' rounds round maintainer version left
    block=$(awk '$0 == "## Releases" { p = 1; next } /^## / { p = 0 } p && /^```/ { if (b) exit; b = 1; next } p && b' HACKING.md)
    rest=${block#*"$ci"}
    [ "$rest" != "$block" ] || { echo "check: HACKING.md's release block has no line: CI=true bash .ci/run"; return 1; }
    rounds=("$block" "$block")
    [[ $(grep -m 1 '^\* Noteworthy changes' NEWS) == *' (unreleased) '* ]] || rounds[0]=${block%%$'\n'*}$'\n'$rest
    rm -rf build/release && mkdir -p build/release/home
    runner_checkout 1 build/release/clone
    cd build/release/clone || return
    # The maintainer's own settings (git's, gbp's, dch's: signing, say) are theirs.
    export HOME=$PWD/../home
    maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
    DEBFULLNAME=${maintainer% <*} DEBEMAIL=${maintainer##*<} && export DEBFULLNAME DEBEMAIL=${DEBEMAIL%>}
    git checkout -q -B main && git config user.name "$DEBFULLNAME" && git config user.email "$DEBEMAIL"
    for round in "${rounds[@]}"; do
        eval "${block%%$'\n'*}" # the block's first line, which names the version it releases
        bash -exc "${round/"$ci"/$'\n'}" </dev/null
        bash packaging/check.sh --source >/dev/null
        git checkout -q "v$version"
        cmake --preset dev >/dev/null
        ctest --preset dev -L '^release$'
        bash packaging/check.sh --source >/dev/null
        git checkout -q main
    done
    left=$(git status --porcelain)
    [ -z "$left" ] || { printf 'check: the release block left the tree unclean:\n%s\n' "$left"; return 1; }
}
gate_packages() { can_make_systems; bash packaging/check.sh; }
gate_readme() {
    local suite calls=()
    can_make_systems
    for suite in "${releases[@]}"; do
        in_system "$suite" -- CI=true CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL" \
            CTEST_PARALLEL_LEVEL="$CTEST_PARALLEL_LEVEL" bash .ci/readme.sh --run quick-start packages
        calls+=("$(printf '%q ' "${system[@]}")")
    done
    parallel --jobs 0 --termseq TERM,600000,KILL,25 --line-buffer --tagstring '{1}' eval '{2}' ::: "${releases[@]}" :::+ "${calls[@]}"
}
gate_newest() {
    can_make_systems
    local packages
    packages=$(packages_for "${by_release[@]}")
    in_system "${releases[-1]}" --include="parallel,${packages// /,}" -- CI=true bash .ci/run "${by_release[@]}"
    "${system[@]}"
}
gate_architectures() {
    local arch emulator calls=() cpu packages
    for emulator in qemu-aarch64 qemu-arm qemu-riscv64; do
        [ -e "/proc/sys/fs/binfmt_misc/$emulator" ] ||
            skip "$emulator is not registered with binfmt_misc, which only root can do (as root: bash .ci/run --install)"
    done
    can_make_systems
    packages=$(bash .ci/readme.sh prerequisite-packages)
    for arch in "${arches[@]}"; do
        # qemu's default arm64 processor emulates pointer authentication,
        # slowly; the Cortex-A72 is Debian's arm64 baseline. Emulated, a test
        # takes many times as long, and strace cannot trace.
        cpu=()
        [ "$arch" != arm64 ] || cpu=(QEMU_CPU=cortex-a72)
        in_system "${releases[-1]}" --architectures="$arch" --include="${packages// /,}" -- \
            "${cpu[@]}" CI=true MANCALA_BOARD_SKIP_OK="$([ "$arch" = i386 ] || echo strace)" \
            CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL" CTEST_PARALLEL_LEVEL="$CTEST_PARALLEL_LEVEL" \
            bash .ci/readme.sh --run build-and-run tests
        calls+=("$(printf '%q ' env "${cpu[@]}" "${system[@]}")")
    done
    parallel --jobs 0 --termseq TERM,600000,KILL,25 --line-buffer --tagstring '{1}' eval '{2}' ::: "${arches[@]}" :::+ "${calls[@]}"
}

