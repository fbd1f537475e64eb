#!/usr/bin/env bash
# Stops process groups, as every runner here stops its jobs: TERM to each
# group, then a wait until none of their processes is left running (ten
# minutes at most, then KILL: deleting a system that holds systems of its
# own takes minutes on a slow disk), so that their own clean-ups, which may
# outlive the group's leader, are done when this returns.
# Usage: .ci/stop-groups.sh PGID...
set -uo pipefail
[ $# -gt 0 ] || exit 0
running() { # running: the groups' processes still running, zombies aside
    local processes
    processes=$(ps -e -o pgid=,stat=) || return 0 # unknown, so still waited for
    awk -v groups=" $* " 'index(groups, " " $1 " ") && $2 !~ /^Z/ { found = 1 } END { exit !found }' <<<"$processes"
}
for group in "$@"; do kill -TERM -- "-$group" 2>/dev/null; done
for _ in $(seq 6000); do
    running "$@" || exit 0
    sleep 0.1
done
for group in "$@"; do kill -KILL -- "-$group" 2>/dev/null; done
echo "stop-groups: still running after ten minutes, killed: $*" >&2
exit 1
