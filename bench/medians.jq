# The median wall time, in seconds, of each command in a hyperfine JSON
# export, one per line, in the order the commands were given. hyperfine 1.x
# keeps it at "median" of each result; 2.x at
# "summary"."time_wall_clock"."median", beside the medians of other metrics.
# Stops with an error unless there are exactly $count figures, each a
# positive number of seconds.
# Usage: jq -r --argjson count N -f medians.jq EXPORT.json

def check(cond; message): if cond then . else error(message) end;

def wall($i):
    if has("summary") then
        .summary.time_wall_clock
        | check(type == "object" and .unit == "second"; "result \($i): no wall time in seconds")
    else . end
    | .median
    | check(type == "number" and . > 0;
            "result \($i): the median wall time is \(tojson), not a positive number");

.results
| check(type == "array"; "no \"results\" list")
| check(length == $count; "\(length) results, expected \($count)")
| to_entries[]
| (.key + 1) as $i
| .value
| wall($i)
