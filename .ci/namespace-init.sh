#!/usr/bin/env bash
# The first process of system.sh run's PID namespace, its init: runs
# COMMAND, and when TERM stops it, passes TERM on to every process in the
# namespace and ends only when none is left, so that their clean-ups are
# done. It says it is ready ($WORK/stoppable) once its handler is set:
# before, it would not see TERM, since the first process of a PID namespace
# sees only the signals it has a handler for. COMMAND gets back INT and
# QUIT, which bash ignores in a job in the background.
# Usage: namespace-init.sh COMMAND [ARG...]
set -u
stopped=""
trap 'stopped=1; kill -TERM -1 2>/dev/null' TERM
: >"$WORK/stoppable"
env --default-signal=INT,QUIT "$@" &
wait "$!"
status=$?
if [ -n "$stopped" ]; then
    while kill -0 -1 2>/dev/null; do sleep 0.1; done
fi
exit "$status"
