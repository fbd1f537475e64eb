# shellcheck shell=bash
# The one job runner, sourced by every script here that runs jobs side by
# side (CI's gates, the architectures gate, the release check): each job is
# a command run in a subshell with errexit on, in the background, in a
# process group of its own, its output in a log of its own. job_wait then
# prints its log and its verdict with its time:
#   passed              exit status 0
#   skipped: REASON     exit status 77, and the log's last "skipped: REASON"
#                       (with CI=true, where nothing may skip: FAILED)
#   FAILED: WHY         any other status, or 77 without a reason
# jobs_stop, which the sourcing script calls from its EXIT trap, stops every
# job still running and returns only when their clean-ups are done.
# Usage: job_start [--shown] NAME LOG COMMAND...
#        job_wait NAME          (its status is the job's)
#        jobs_wait              every job started and not yet waited for
#        jobs_stop
#        groups_stop PGID...    the same stop, for process groups of others
# After job_wait: job_outcome[NAME] is the verdict, job_seconds[NAME] the time.
# shellcheck disable=SC2034 # job_outcome and job_seconds are for the sourcing script

job_names=() job_pids=() job_logs=() job_starts=() job_shown=()
declare -A job_outcome=() job_seconds=()

# job_start [--shown] NAME LOG COMMAND...: --shown, the output goes to this
# script's too as the job runs (a job run alone, in turn).
job_start() {
    local shown=""
    [ "$1" != --shown ] || { shown=yes; shift; }
    local name=$1 log=$2
    shift 2
    job_names+=("$name") job_logs+=("$log") job_starts+=("$(date +%s)") job_shown+=("$shown")
    set -m
    (
        if [ -n "$shown" ]; then
            # tee is in the job's group, and waited for, so that the log is
            # whole once the job has ended. It ignores the signals that stop
            # the job and ends when the job's last process closes its
            # output: killed with them, it would kill by SIGPIPE a clean-up
            # that says what it does, before it is done.
            exec > >(trap '' HUP INT TERM && exec tee "$log") 2>&1
            tee_pid=$!
        else
            exec >"$log" 2>&1
        fi
        set +e
        (
            set -e
            "$@"
        )
        status=$?
        date +%s >"$log.end"
        exec >&- 2>&-
        [ -z "$shown" ] || wait "$tee_pid"
        exit "$status"
    ) &
    set +m
    job_pids+=($!)
}

# job_index NAME: where NAME is in the lists, printed.
job_index() {
    local i
    for i in "${!job_names[@]}"; do
        [ "${job_names[i]}" != "$1" ] || { echo "$i"; return 0; }
    done
    echo "jobs: no job $1" >&2
    return 1
}

# job_wait NAME: waits for NAME, prints its log unless it was shown, then
# its verdict; returns the job's status.
job_wait() {
    local i status=0 log end reason outcome
    i=$(job_index "$1")
    log=${job_logs[i]}
    wait "${job_pids[i]}" || status=$?
    end=$(cat "$log.end" 2>/dev/null) || end=$(date +%s)
    rm -f "$log.end"
    [ -n "${job_shown[i]}" ] || cat "$log"
    reason=$(awk 'i = index($0, "skipped: ") { r = substr($0, i + 9) } END { print r }' "$log")
    case $status in
        0) outcome=passed ;;
        77)
            if [ -z "$reason" ]; then
                outcome="FAILED: exit status 77, with no line that says 'skipped:' and why"
            elif [ "${CI:-}" = true ]; then
                outcome="FAILED: skipped, which CI=true does not allow: $reason"
            else
                outcome="skipped: $reason"
            fi
            ;;
        *) outcome="FAILED: exit status $status" ;;
    esac
    job_outcome[$1]=$outcome
    job_seconds[$1]=$((end - job_starts[i]))
    echo "== $1: $outcome (${job_seconds[$1]} s)"
    job_pids[i]=""
    return "$status"
}

# jobs_wait: every job not yet waited for, in the order they started;
# returns 1 when any of them failed.
jobs_wait() {
    local i status=0
    for i in "${!job_names[@]}"; do
        [ -z "${job_pids[i]}" ] || job_wait "${job_names[i]}" || status=1
    done
    return "$status"
}

# groups_stop PGID...: the one rule for stopping process groups, the jobs'
# and any other's (system.sh's session): TERM to each group, then a wait
# until none of their processes is left (ten minutes at most, then KILL,
# and status 1: deleting a system that holds systems of its own takes
# minutes on a slow disk), so that their clean-ups, which may outlive the
# group's first process, are done when this returns.
groups_stop() {
    local pid
    [ $# -gt 0 ] || return 0
    for pid in "$@"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    # In a subshell: bash 5.2 loses track of a job started under set -m
    # when the shell that started it runs a command substitution meanwhile.
    if ! (
        for _ in $(seq 6000); do
            # Unknown when ps fails, so still waited for.
            processes=$(ps -e -o pgid=,stat=) || processes="$1 R"
            awk -v groups=" $* " 'index(groups, " " $1 " ") && $2 !~ /^Z/ { found = 1 } END { exit !found }' \
                <<<"$processes" || exit 0
            sleep 0.1
        done
        exit 1
    ); then
        for pid in "$@"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
        echo "jobs: still running after ten minutes, killed: $*" >&2
        return 1
    fi
}

# jobs_stop: every job's process group still running stopped
# (groups_stop), so that their clean-ups are done when this returns.
jobs_stop() {
    local groups=() pid
    for pid in "${job_pids[@]}"; do [ -z "$pid" ] || groups+=("$pid"); done
    [ ${#groups[@]} -gt 0 ] || return 0
    groups_stop "${groups[@]}" || true
    for pid in "${groups[@]}"; do wait "$pid" 2>/dev/null || true; done
    job_pids=()
}
