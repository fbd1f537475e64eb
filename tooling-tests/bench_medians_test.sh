#!/usr/bin/env bash
# The benchmark's reader of hyperfine's JSON export: the wall-time median of
# each command, from both export layouts, and an error, never a figure, for
# anything else.
# Usage: bench_medians_test.sh PATH_TO_MEDIANS_JQ
set -u

program=$1
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/../tests/lib.sh"
need jq jq

# check NAME COUNT JSON EXPECTED: EXPECTED is the output wanted, one figure
# a line, or "error: TEXT" for a failure whose message contains TEXT.
check() {
    local name=$1 count=$2 json=$3 want=$4 got status
    got=$(jq -r --argjson count "$count" -f "$program" <<<"$json" 2>&1)
    status=$?
    if [[ $want == "error: "* ]]; then
        if [ "$status" -eq 0 ] || [[ $got != *"${want#error: }"* ]]; then
            fail "$name: expected an error with '${want#error: }', got status $status: $got"
        fi
    elif [ "$status" -ne 0 ] || [ "$got" != "$want" ]; then
        fail "$name: expected '$want', got status $status: $got"
    fi
}

# hyperfine 1.x: each figure at the top of its result.
v1='{"results": [
  {"command": "a", "mean": 0.9, "stddev": 0.1, "median": 0.0007, "user": 0.5, "system": 0.1,
   "min": 0.6, "max": 1.1, "times": [0.6, 0.0007, 1.1], "exit_codes": [0, 0, 0]},
  {"command": "b", "mean": 0.002, "median": 1.5e-3, "user": 0.001, "system": 0.0002}]}'

# hyperfine 2.x: a summary per metric, each with its own median; the
# memory and CPU medians come first, as hyperfine writes them.
summary() { # summary WALL_MEDIAN [WALL_UNIT]
    printf '{"memory_peak_resident": {"unit": "byte", "median": 4055040},
             "time_cpu": {"unit": "second", "median": 0.000585},
             "time_wall_clock": {"unit": "%s", "mean": 0.9, "median": %s, "min": 0.5}}' "${2:-second}" "$1"
}
v2() { # v2 SUMMARY...
    local results="" s
    for s in "$@"; do results+="${results:+,}{\"command\": \"x\", \"measurements\": [], \"summary\": $s}"; done
    printf '{"schema_version": 2, "primary_metric": "time_wall_clock", "results": [%s]}' "$results"
}

check "1.x layout" 2 "$v1" $'0.0007\n0.0015'
check "2.x layout: the wall-clock median, not memory's or CPU's" 2 "$(v2 "$(summary 0.000668803)" "$(summary 0.00105714)")" $'0.000668803\n0.00105714'
check "fewer results than commands" 3 "$v1" "error: 2 results, expected 3"
check "more results than commands" 1 "$v1" "error: 2 results, expected 1"
check "no results list" 1 '{"schema_version": 2}' 'error: no "results" list'
check "1.x result without a median" 1 '{"results": [{"mean": 0.1}]}' "error: result 1: the median wall time is null"
check "zero median" 2 '{"results": [{"median": 0.1}, {"median": 0}]}' "error: result 2: the median wall time is 0"
check "negative median" 1 '{"results": [{"median": -0.001}]}' "error: result 1: the median wall time is -0.001"
check "median as a string" 1 '{"results": [{"median": "0.1"}]}' 'error: result 1: the median wall time is "0.1"'
check "2.x without a wall-clock summary" 1 '{"results": [{"summary": {"time_cpu": {"unit": "second", "median": 0.1}}}]}' \
    "error: result 1: no wall time in seconds"
check "2.x wall time in another unit" 1 "$(v2 "$(summary 0.7 millisecond)")" "error: result 1: no wall time in seconds"
check "not JSON" 1 'median: 0.1' "error: "

finish
