#!/usr/bin/env bash
# The cost of one run of mancala-board, as the default build (a static PIE)
# and linked dynamically as the Debian package has it, beside coreutils
# printf writing the same two lines and /bin/true, side by side in one run:
# instructions (callgrind, deterministic), median peak RSS (/usr/bin/time)
# and median wall time (hyperfine when installed, a plain interleaved loop
# otherwise), each with its ratio to /bin/true and to printf. A benchmark:
# it asserts no time, and fails only when printf's output differs from the
# program's or a figure is missing or not a positive number.
# Usage: bench/startup.sh [--quick]    (--quick: few runs, to keep it working)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=2000 rss_runs=51
if [ "${1:-}" = --quick ]; then runs=20 rss_runs=3; fi

# Scratch build trees: the user's own build/ trees, and what is configured in
# them, are never touched.
scratch=$(mktemp -d) || { echo "bench: cannot make a scratch folder in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$scratch"' EXIT
cmake --preset release -B "$scratch/release" >/dev/null
cmake --build "$scratch/release" >/dev/null
cmake --preset release -B "$scratch/dynamic" -DMANCALA_BOARD_LINK=dynamic >/dev/null
cmake --build "$scratch/dynamic" >/dev/null

format='  0  4  4  4  4  4  4    (Top: Player 2)\n     4  4  4  4  4  4  0    (Bottom: Player 1)\n'
names=("mancala-board (static PIE, the default)" "mancala-board, dynamic link (the package's)" printf true)
printf_index=2 true_index=3
# argv_of I: sets argv to command I's words, so that no path is split
# however many spaces it holds.
argv_of() {
    case $1 in
        0) argv=("$scratch/release/mancala-board") ;;
        1) argv=("$scratch/dynamic/mancala-board") ;;
        2) argv=(/usr/bin/printf "$format") ;;
        3) argv=(/bin/true) ;;
    esac
}
# hyperfine takes each command as one string, which it splits as a shell
# would: every word single-quoted.
quoted() {
    local word out=""
    for word in "$@"; do out+="${out:+ }'${word//\'/\'\\\'\'}'"; done
    printf '%s' "$out"
}
commands=()
for i in "${!names[@]}"; do
    argv_of "$i"
    commands[i]=$(quoted "${argv[@]}")
done
# Only a peer that does the same work is a fair one.
cmp -s <("$scratch/release/mancala-board") <(/usr/bin/printf "$format") ||
    { echo "printf's output differs from mancala-board's" >&2; exit 1; }

run() { argv_of "$1" && "${argv[@]}"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

instructions=() rss=() wall=()
for i in "${!names[@]}"; do
    argv_of "$i"
    instructions[i]=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${argv[@]}" \
        2>&1 >/dev/null | sed -n 's/.*Collected : //p')
    rss[i]=$(for _ in $(seq "$rss_runs"); do
        /usr/bin/time -f %M "${argv[@]}" 2>&1 >/dev/null
    done | median)
done

if command -v hyperfine >/dev/null; then
    timer="hyperfine, $runs runs each"
    json=$scratch/hyperfine.json
    hyperfine --shell=none --warmup 20 --runs "$runs" --export-json "$json" "${commands[@]}" >/dev/null 2>&1 ||
        { echo "hyperfine failed" >&2; exit 1; }
    if ! medians=$(jq -r --argjson count "${#commands[@]}" -f bench/medians.jq "$json" 2>&1); then
        echo "bench: no wall times from hyperfine $(hyperfine --version | cut -d' ' -f2): $medians" >&2
        exit 1
    fi
    mapfile -t wall <<<"$medians"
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

# A figure that is missing or not a positive number is a broken measurement,
# not a result: stop rather than print it.
positive() { # positive METRIC VALUE...
    local metric=$1 value
    shift
    [ $# -eq ${#names[@]} ] || { echo "bench: $# $metric figures for ${#names[@]} commands" >&2; exit 1; }
    for value in "$@"; do
        if ! [[ $value =~ ^[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$ ]] || ! awk -v v="$value" 'BEGIN { exit !(v > 0) }'; then
            echo "bench: '$value' is no $metric figure" >&2
            exit 1
        fi
    done
}
positive instructions "${instructions[@]}"
positive "peak RSS" "${rss[@]}"
positive "wall time" "${wall[@]}"

# cells METRIC VALUES...: the figure of command $row_index with its ratios
# to /bin/true's and to printf's.
cells() {
    local metric=$1
    shift
    local values=("$@")
    local value=${values[row_index]}
    case $metric in
        instructions) awk -v v="$value" 'BEGIN { printf "%.3f M", v / 1e6 }' ;;
        rss) awk -v v="$value" 'BEGIN { printf "%.2f MB", v / 1024 }' ;;
        wall) awk -v v="$value" 'BEGIN { printf "%.3f ms", v * 1000 }' ;;
    esac
    awk -v v="$value" -v t="${values[true_index]}" -v p="${values[printf_index]}" \
        'BEGIN { printf " | %.2f | %.2f |", v / t, v / p }'
}

echo "One run of each, side by side (median wall time: $timer):"
echo
echo "| one run | instructions | vs true | vs printf | peak RSS | vs true | vs printf | median wall | vs true | vs printf |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for row_index in "${!names[@]}"; do
    echo "| ${names[row_index]} | $(cells instructions "${instructions[@]}") $(cells rss "${rss[@]}") $(cells wall "${wall[@]}")"
done
