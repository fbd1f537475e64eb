#!/usr/bin/env bash
# The cost of one run of mancala, as the default build and as the Debian
# package builds it, beside coreutils printf writing the same two lines and
# /bin/true, side by side in one run: instructions (callgrind,
# deterministic), median peak RSS (/usr/bin/time) and median wall time
# (hyperfine when installed, a plain interleaved loop otherwise), each with
# its ratio to /bin/true and to printf. A benchmark: it reports, it asserts
# nothing.
# Usage: bench/startup.sh [--quick]    (--quick: few runs, to keep it working)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=2000 rss_runs=51
if [ "${1:-}" = --quick ]; then runs=20 rss_runs=3; fi

for preset in release package; do
    cmake --preset "$preset" --fresh >/dev/null
    cmake --build --preset "$preset" >/dev/null
done

format='  0  4  4  4  4  4  4    (Top: Player 2)\n     4  4  4  4  4  4  0    (Bottom: Player 1)\n'
names=(mancala "mancala, package build" printf true)
commands=("build/release/mancala" "build/package/mancala" "/usr/bin/printf '$format'" "/bin/true")
printf_index=2 true_index=3
# Only a peer that does the same work is a fair one.
cmp -s <(build/release/mancala) <(/usr/bin/printf "$format") ||
    { echo "printf's output differs from mancala's" >&2; exit 1; }

run() { eval "${commands[$1]}"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

instructions=() rss=() wall=()
for i in "${!names[@]}"; do
    instructions[i]=$(eval "valgrind --tool=callgrind --callgrind-out-file=/dev/null ${commands[i]}" \
        2>&1 >/dev/null | sed -n 's/.*Collected : //p')
    rss[i]=$(for _ in $(seq "$rss_runs"); do
        eval "/usr/bin/time -f %M ${commands[i]}" 2>&1 >/dev/null
    done | median)
done

if command -v hyperfine >/dev/null; then
    timer="hyperfine, $runs runs each"
    json=$(mktemp)
    trap 'rm -f "$json"' EXIT
    hyperfine --shell=none --warmup 20 --runs "$runs" --export-json "$json" "${commands[@]}" >/dev/null 2>&1 ||
        { echo "hyperfine failed" >&2; exit 1; }
    mapfile -t wall < <(grep -o '"median": *[0-9.e-]*' "$json" | sed 's/.*: *//')
else
    # Rounds interleave the commands, so that load on the machine hits them alike.
    batch=20 rounds=$(((runs + 19) / 20))
    timer="plain loop, $rounds rounds of $batch runs each"
    samples=()
    for _ in $(seq "$rounds"); do
        for i in "${!names[@]}"; do
            start=$EPOCHREALTIME
            for _ in $(seq "$batch"); do run "$i" >/dev/null; done
            samples[i]+="$(awk -v a="$start" -v b="$EPOCHREALTIME" -v n="$batch" 'BEGIN { print (b - a) / n }') "
        done
    done
    for i in "${!names[@]}"; do wall[i]=$(tr ' ' '\n' <<<"${samples[i]}" | grep . | median); done
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "One run of each, side by side (median wall time: $timer):"
echo
echo "| one run | instructions | vs true | vs printf | peak RSS | vs true | vs printf | median wall | vs true | vs printf |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for i in "${!names[@]}"; do
    row="| ${names[i]} |"
    for metric in instructions rss wall; do
        declare -n values=$metric
        case $metric in
            instructions) shown=$(awk -v v="${values[i]}" 'BEGIN { printf "%.3f M", v / 1e6 }') ;;
            rss) shown=$(awk -v v="${values[i]}" 'BEGIN { printf "%.2f MB", v / 1024 }') ;;
            wall) shown=$(awk -v v="${values[i]}" 'BEGIN { printf "%.3f ms", v * 1000 }') ;;
        esac
        row+=" $shown | $(ratio "${values[i]}" "${values[true_index]}") | $(ratio "${values[i]}" "${values[printf_index]}") |"
    done
    echo "$row"
done
