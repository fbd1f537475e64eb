#!/usr/bin/env bash
# CI's gates, checked (.ci/gates.sh, which .ci/run runs): each gate's tool,
# called as its gate calls it, on its known-bad input in
# tooling-tests/fixtures, must fail with the finding the input holds, and
# with no other; the gates' own checks (the shell scripts found, pipes into
# early readers, the executable bit, the tests' timeouts and TMPDIR, the
# gate names a pipeline gives) likewise; and .ci/run must
# refuse a gate name it does not know.
# Usage: ci_self_test.sh
set -euo pipefail
shopt -s inherit_errexit
# The gates read their files from the checkout's top folder.
cd "$(dirname "$0")/.."
# shellcheck source=tests/lib.sh
. tests/lib.sh
# shellcheck source=.ci/gates.sh
. .ci/gates.sh

scratch=$(mktemp -d) || { echo "FAIL: cannot make a scratch folder in ${TMPDIR:-/tmp}"; exit 1; }
trap 'rm -rf "$scratch"' EXIT

# A name that is no gate's, and a prefix of one.
for name in no-such-gate test; do
    status=0
    bash .ci/run "$name" >"$scratch/out" 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "the gate name '$name': exit status $status, expected 2: $(cat "$scratch/out")"
done

# rejected NAME FINDING REPORTS COMMAND...: COMMAND, a gate's check on its
# known-bad input, must fail, and its output must hold FINDING, the report
# of the fault that the input holds; every line of the output that matches
# REPORTS (an extended regular expression, or none), the tool's form of a
# report, must hold FINDING too. A tool that did not run (exit status 126
# or 127, or killed) fails the self-test.
rejected() {
    local name=$1 finding=$2 reports=$3 status=0 out besides=""
    shift 3
    "$@" >"$scratch/out" 2>&1 || status=$?
    out=$(cat "$scratch/out")
    if [ -n "$reports" ]; then
        besides=$(grep -E -- "$reports" <<<"$out" || true)
        besides=$(grep -vF -- "$finding" <<<"$besides" || true)
    fi
    if [ "$status" -ge 126 ]; then
        fail "$name: the tool did not run (exit status $status): $out"
    elif [ "$status" -eq 0 ]; then
        fail "$name: its known-bad input passed: $out"
    elif ! grep -qF -- "$finding" <<<"$out"; then
        fail "$name: failed (exit status $status), but not for '$finding': $out"
    elif [ -n "$besides" ]; then
        fail "$name: its known-bad input has findings besides '$finding': $besides"
    fi
}
known_bad="tooling-tests/fixtures"
rejected "clang-tidy" "[cert-err33-c" ': (error|warning): ' tidy "$known_bad/unchecked.cpp" -- -std=c++17
rejected "cppcheck" "[unreadVariable]" ': (error|warning|style|performance|portability|information): ' \
    run_cppcheck "$known_bad/unused.cpp"
rejected "clang-format" "[-Wclang-format-violations]" ': (error|warning): ' run_format "$known_bad/brace.cpp"
rejected "shellcheck" "SC2086 (info)" ' SC[0-9]+ \(' shellcheck "$known_bad/unquoted.sh"
# A shell script is found by its shebang, whatever its name; a C++ file is not.
found=$(printf '%s\n' "$known_bad/unquoted-script" "$known_bad/brace.cpp" | shell_scripts)
[ "$found" = "$known_bad/unquoted-script" ] || fail "the shell scripts found by name or shebang: '$found', expected $known_bad/unquoted-script alone"
rejected "shellcheck, on a script without .sh" "SC2086 (info)" ' SC[0-9]+ \(' shellcheck "$known_bad/unquoted-script"
rejected "the early-reader check" "a pipe into a reader that may stop early" '' early_readers "$known_bad/early-reader.sh"
early_readers .ci/gates.sh .ci/readme.sh >"$scratch/out" 2>&1 || fail "the early-reader check, on .ci/: $(cat "$scratch/out")"
rejected "the tests' timeout check" "mancala-board.untimed" "" test_rules <"$known_bad/untimed-tests.json"
ctest_json=$(jq '.tests |= map(select(.name != "mancala-board.untimed"))' "$known_bad/untimed-tests.json")
test_rules <<<"$ctest_json" >"$scratch/out" 2>&1 || fail "the tests' timeout check, on tests with a timeout: $(cat "$scratch/out")"
rejected "the tests' timeout check, on a timeout a hundred times the default" "mancala-board.timed" "" \
    test_rules < <(jq '(.tests[].properties[] | select(.name == "TIMEOUT")).value *= 100' <<<"$ctest_json")
rejected "the executable-bit check" "has a shebang but is not executable in git" '.' \
    executable_scripts <<<"100644 0123abcd 0	$known_bad/unquoted.sh"
if c++ -g -O0 -o "$scratch/uninitialised" "$known_bad/uninitialised.cpp" 2>"$scratch/out"; then
    rejected "valgrind" "Conditional jump or move depends on uninitialised value" "" memcheck "$scratch/uninitialised"
else
    fail "the valgrind fixture does not build: $(cat "$scratch/out")"
fi
mkdir -p "$scratch/build/tests/tmp/mancala-board.tidy" "$scratch/build/tests/tmp/mancala-board.untidy"
: >"$scratch/build/tests/tmp/mancala-board.untidy/left-behind"
rejected "the tests' TMPDIR check" "mancala-board.untidy/left-behind" "" nothing_left "$scratch/build"
rm "$scratch/build/tests/tmp/mancala-board.untidy/left-behind"
nothing_left "$scratch/build" >"$scratch/out" 2>&1 || fail "the tests' TMPDIR check, on TMPDIRs left empty: $(cat "$scratch/out")"
rejected "wrap-and-sort" "+ groff-base <!nocheck>," "" wrap_and_sort "$known_bad/debian-unsorted"
rejected "the pipelines' gate names" "names the gate 'werror-icc', which .ci/run does not know" "" \
    gate_names "$known_bad/unknown-gate.gitlab-ci.yml"
gate_names .gitlab-ci.yml >"$scratch/out" 2>&1 || fail "the pipelines' gate names, on .gitlab-ci.yml: $(cat "$scratch/out")"
sed 's/ valgrind\b//' .gitlab-ci.yml >"$scratch/gitlab-ci.yml"
rejected "the pipelines' gate names, on a pipeline without a host gate" "does not run the host gate 'valgrind'" "" \
    gate_names "$scratch/gitlab-ci.yml"
# The valgrind gate runs memcheck on what its row names.
ran=$(dev_build() { :; }; memcheck() { echo "$*"; }; gate_valgrind)
[ "$ran" = $'build/dev/mancala-board\nbuild/dev/tests/mancala_test' ] ||
    fail "the valgrind gate runs memcheck on '$ran', not on the program and its unit tests"

# The releases and architectures CI checks are one list, .ci/gates.sh's:
# each release a Debian codename; the pipeline's matrices (with the
# package's release, debian/changelog's) and the README's supported systems
# follow it.
declare -A number=() image=([i386]=i386 [arm64]=arm64v8 [armhf]=arm32v7 [riscv64]=riscv64)
# listed WORD...: "A, B and C".
listed() { local all; all=$(printf '%s, ' "$@"); all=${all%, }; [ $# -lt 2 ] && echo "$all" || echo "${all%, *} and ${all##*, }"; }
newest=${releases[-1]} named=() images=""
for release in "${releases[@]}"; do
    number[$release]=$(awk -F, -v r="$release" '$3 == r { print $1 }' /usr/share/distro-info/debian.csv)
    [ -n "${number[$release]}" ] || fail "CI checks the release '$release', which is no Debian codename (distro-info-data)"
    named+=("Debian ${number[$release]} ($release)")
done
for arch in "${arches[@]}"; do
    [ -n "${image[$arch]:-}" ] || fail "no Docker image of Debian is known here for $arch"
    images+=" ${image[$arch]:-}/debian:$newest"
done
supported="$(listed "${named[@]}") on amd64, and Debian ${number[$newest]:-} on $(listed "${arches[@]}")"
matrices=$(/usr/bin/python3 -c 'import yaml
pipeline = yaml.safe_load(open(".gitlab-ci.yml"))
print(*pipeline["gates"]["parallel"]["matrix"][0]["RELEASE"])
print(*[i for m in pipeline["architectures"]["parallel"]["matrix"] for i in (m["IMAGE"] if isinstance(m["IMAGE"], list) else [m["IMAGE"]])])') ||
    fail "the pipeline's matrices cannot be read from .gitlab-ci.yml"
want="${releases[*]} $(dpkg-parsechangelog -S Distribution)"$'\n'"${images# }"
[ "$matrices" = "$want" ] || fail ".gitlab-ci.yml's matrices are '${matrices//$'\n'/; }', not the releases and architectures CI checks: '${want//$'\n'/; }'"
systems=$(sed -n '/^## Supported systems$/,/^## /p' README.md | tr -s ' \n' '  ')
[[ $systems == *"$supported"* ]] || fail "README.md's supported systems do not say: $supported"

# The verdict, on parallel's job logs of three gates: one passed, one
# skipped and one failed, each with its reason.
mkdir "$scratch/logs"
printf 'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n' >"$scratch/logs/turn.jobs"
printf '%s\t:\t0\t%s\t0\t0\t%s\t0\tbash .ci/run --gate %s\n' 1 2.5 0 tests 2 1 77 valgrind 3 4 1 cppcheck >>"$scratch/logs/turn.jobs"
printf '%s\n' $'valgrind\tskipped: no valgrind here' $'cppcheck\tchecking main.cpp' $'cppcheck\tmain.cpp:1: error: planted' >"$scratch/logs/turn.log"
PRETTY_NAME="test"
# CI=|gates|exit status|the last line
verdict_cases=(
    "|tests valgrind|0|CI passed on test: passed: tests (2 s); skipped: valgrind (no valgrind here)"
    "true|tests valgrind|1|CI NOT passed on test: FAILED: valgrind (no valgrind here), which CI=true does not allow; passed: tests (2 s); skipped: valgrind (no valgrind here)"
    "|tests cppcheck|1|CI NOT passed on test: FAILED: cppcheck (4 s); passed: tests (2 s)"
)
for case in "${verdict_cases[@]}"; do
    IFS='|' read -r ci ids want_status want <<<"$case"
    status=0
    # shellcheck disable=SC2086 # one word a gate
    CI=$ci verdict "$scratch/logs" $ids >"$scratch/out" 2>&1 || status=$?
    last=$(tail -n 1 "$scratch/out")
    [ "$status:$last" = "$want_status:$want" ] ||
        fail "the verdict on $ids with CI=$ci: exit status $status, last line '$last'; expected $want_status, '$want'"
done
# Above it, the line that says why cppcheck failed, not the others.
why=$(sed -n '/^== why cppcheck failed/,$p' "$scratch/out")
[ "$(sed -n 2p <<<"$why"):$(wc -l <<<"$why")" = 'main.cpp:1: error: planted:3' ] ||
    fail "the verdict does not say why cppcheck failed, in one line: $(cat "$scratch/out")"
finish "(each gate on its known-bad input, and the gate names)"
