#!/usr/bin/env bash
# Fresh Debian systems, the one way every check here makes and enters them.
#   make TARBALL RELEASE [MMDEBSTRAP-OPTION...]
#       a fresh system of RELEASE, made by mmdebstrap in unshare mode
#       (--arch=ARCH for another architecture, --variant, --include...),
#       saved as TARBALL, so that a run makes each base system once;
#   run TARBALL SHARE COMMAND [ARG...]
#       a system unpacked from TARBALL, with the folder SHARE at /share, in
#       which COMMAND runs as root, in a clean environment (HOME, LANG,
#       TERM and PATH only; give others as NAME=VALUE words before it);
#   here COMMAND [ARG...]
#       COMMAND on this system, which makes systems of its own (sbuild, say);
#   checkout TARBALL
#       the checkout this script is in, .git included and build trees left
#       out, saved as TARBALL, for a system's /share;
#   place
#       the folder that a run's systems are made in (see below), printed;
#   delete FOLDER
#       FOLDER deleted, with what subordinate IDs own in it;
#   able
#       whether this user can make systems here: if not, why, and status 1.
# Nothing here needs the real root: a caller with a subordinate ID range
# (/etc/subuid, /etc/subgid) is root only in user namespaces of its own.
# A system's files are owned by the caller's subordinate IDs, so only a
# user namespace that maps them can delete them.
# make, run and here work in a folder of their own under the place: TMPDIR
# (default /var/tmp) when the subordinate IDs can reach it (no white space
# in its path, every folder on it searchable by others) and programs can
# run from it (not mounted noexec), or else /var/tmp, said on stderr. The
# work folder holds the system and is the TMPDIR of what runs there, so
# that mmdebstrap's and sbuild's scratch files go with it.
# run enters the system in user, mount and PID namespaces of its own. The
# system's / is a mount point, and the process's root that of its mount
# namespace, as in a container, so that what runs there can make
# namespaces and systems of its own (a chroot could not): its root has the
# subordinate range 1-65535, the IDs the namespace maps. Stopped by a
# signal, its init (namespace-init.sh) passes TERM on to every process in
# the namespaces, and system.sh waits for their clean-ups (ten minutes at
# most). make and here run their
# command as the caller, who alone can map the caller's subordinate IDs,
# in a session of its own, stopped as a process group (.ci/jobs.sh's
# groups_stop).
# Whatever happens, stopped or not, everything goes at the end: the
# namespaces, and so every process and mount in them, or the session, then
# the work folder, which must then be gone.
# mmdebstrap makes the systems and sbuild builds in them; this is only what
# they leave to their caller: mmdebstrap's hooks run their commands in a
# chroot, which can make no user namespace, and nothing there checks what
# is left when it is stopped.
set -euo pipefail
shopt -s inherit_errexit

usage() {
    sed -n '2,21s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

# unfit FOLDER: why the subordinate IDs could not use FOLDER for systems,
# printed; nothing when they can.
unfit() {
    local folder mode options
    folder=$(cd "$1" 2>/dev/null && pwd -P) || { echo "$1 is not a folder"; return 0; }
    # The release check's steps take paths as words (the .changes of a
    # build, counted), so white space in them is refused here.
    [[ $folder != *[[:space:]]* ]] || { echo "its path holds white space"; return 0; }
    local above=$folder
    while :; do
        mode=$(stat -c %A "$above")
        [[ ${mode:9:1} == [xt] ]] || { echo "$above ($mode) cannot be searched by others, as the subordinate IDs must"; return 0; }
        [ "$above" != / ] || break
        above=$(dirname "$above")
    done
    options=$(findmnt -n -o OPTIONS -T "$folder") || { echo "findmnt cannot read its mount"; return 0; }
    [[ ,$options, != *,noexec,* ]] || echo "it is on a noexec mount ($(findmnt -n -o TARGET -T "$folder")), where no program of a system can run"
}

# place: the one rule for where systems are made (see above), printed.
place() {
    local tmpdir=${TMPDIR:-/var/tmp} fallback=/var/tmp why again
    why=$(unfit "$tmpdir")
    [ -n "$why" ] || { echo "$tmpdir"; return 0; }
    again=$(unfit "$fallback")
    if [ -n "$again" ]; then
        echo "system: no folder can hold systems: not TMPDIR ($tmpdir: $why), nor $fallback ($again)" >&2
        return 1
    fi
    echo "system: systems are made in $fallback, not in TMPDIR ($tmpdir): $why" >&2
    echo "$fallback"
}

# delete FOLDER: FOLDER removed, from a user namespace that maps the
# subordinate IDs that own some of its files; as root without a range, as
# root.
delete() {
    [ -e "$1" ] || return 0
    unshare --map-auto --map-root-user rm -rf --one-file-system "$1" 2>/dev/null ||
        rm -rf --one-file-system "$1"
}

# able: why this user cannot make systems here, printed; nothing when it
# can. What only root can give is said with how to give it.
able() {
    local user
    user=$(id -un)
    if ! grep -q "^$user:" /etc/subuid 2>/dev/null || ! grep -q "^$user:" /etc/subgid 2>/dev/null; then
        echo "$user has no subordinate ID range in /etc/subuid and /etc/subgid, which fresh systems need (as root: bash .ci/run --install for root, usermod --add-subuids FIRST-LAST --add-subgids FIRST-LAST $user for another user)"
    elif ! unshare --map-auto --map-root-user true 2>/dev/null; then
        echo "$user cannot make a user namespace that maps its subordinate IDs (unshare --map-auto --map-root-user; newuidmap and newgidmap, in uidmap, must be installed)"
    fi
}

[ $# -ge 1 ] || usage
action=$1
shift
case $action in
    make | run)
        [ $# -ge 2 ] || usage
        tarball=$1
        shift
        ;;
    here) [ $# -ge 1 ] || usage ;;
    checkout)
        [ $# -eq 1 ] || usage
        # CI's other gates make their build trees meanwhile: tar's status 1
        # says only that a folder changed as it was read, and those trees
        # are left out.
        tar -C "$(dirname "$0")/.." --exclude='./build*' --warning=no-file-changed --warning=no-file-removed \
            -cf "$1" . || [ $? -eq 1 ]
        exit 0
        ;;
    place)
        [ $# -eq 0 ] || usage
        place
        exit 0
        ;;
    able)
        [ $# -eq 0 ] || usage
        why=$(able)
        [ -z "$why" ] || { echo "$why"; exit 1; }
        exit 0
        ;;
    delete)
        [ $# -eq 1 ] || usage
        delete "$1"
        [ ! -e "$1" ] || { echo "system: $1 could not be deleted" >&2; exit 1; }
        exit 0
        ;;
    *) usage ;;
esac

# This script's folder, for the scripts beside it.
scripts=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=.ci/jobs.sh
. "$scripts/jobs.sh"
parent=$(place)
work=$(mktemp -d "$parent/mancala-board-system-XXXXXX") ||
    { echo "system: cannot make a work folder in $parent" >&2; exit 1; }
inner="" group=""
ended() { # ended PID: this script's child PID has ended (a zombie, or gone)
    [ ! -e "/proc/$1" ] || grep -q '^State:.*zombie' "/proc/$1/status" 2>/dev/null
}
cleanup() {
    local status=$? child="" mounts
    # A second signal must not cut the clean-up short.
    trap '' HUP INT TERM
    trap - EXIT
    if [ -n "$group" ]; then
        # Stopped while the command runs in its session: TERM to its
        # process group, then a wait for its clean-ups, by the runner's
        # rule.
        groups_stop "$group" || true
        wait "$group" 2>/dev/null || true
    fi
    if [ -n "$inner" ]; then
        # Stopped while the namespaces run: TERM to the namespace's first
        # process, unshare's child, which passes it on to every process
        # there and ends when they all have, their clean-ups done (ten
        # minutes at most: deleting a system that holds systems of its own
        # takes minutes on a slow disk).
        child=$(cat "/proc/$inner/task/$inner/children" 2>/dev/null || true)
        child=${child%% *}
        # Before it is ready, its job has not started, and it would not see
        # TERM: the first process of a PID namespace sees only the signals
        # it has a handler for.
        if [ -n "$child" ] && [ -e "$work/stoppable" ] && kill -TERM "$child" 2>/dev/null; then
            for _ in $(seq 6000); do
                if ended "$inner"; then break; fi
                sleep 0.1
            done
        fi
        # Then the namespace's first process dies with unshare
        # (--kill-child), and every other process in the namespace with it.
        kill -KILL "$inner" 2>/dev/null || true
        wait "$inner" 2>/dev/null || true
        # The namespace is gone when its first process is.
        for _ in $(seq 100); do
            if [ -z "$child" ] || ended "$child"; then break; fi
            sleep 0.1
        done
    fi
    delete "$work" || true
    mounts=$(findmnt -rn -o TARGET) || { echo "system: findmnt failed, so $work may not be all gone" >&2; exit 1; }
    if [ -e "$work" ] || grep -qF "$work" <<<"$mounts"; then
        echo "system: $work is not all gone" >&2
        exit 1
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
# sbuild's and mmdebstrap's unshare modes unpack their systems in TMPDIR
# as a subordinate user, who must be able to reach them.
chmod 755 "$work"
mkdir -m 755 "$work/tmp"

# in_session COMMAND...: COMMAND as this user, in a session of its own,
# with the work folder's TMPDIR. It gets back INT and QUIT, which bash
# ignores in a job in the background.
in_session() {
    setsid env --default-signal=INT,QUIT TMPDIR="$work/tmp" "$@" &
    group=$!
    local status=0
    wait "$group" || status=$?
    group=""
    return "$status"
}

# inside COMMAND ARG...: COMMAND in new user, mount and PID namespaces,
# root there mapped to the caller and 1-65535 to the caller's subordinate
# IDs, under the namespace's own init (namespace-init.sh).
inside() {
    unshare --map-auto --map-root-user --mount --propagation private --pid --fork --kill-child=SIGKILL --mount-proc \
        env WORK="$work" TMPDIR="$work/tmp" bash "$scripts/namespace-init.sh" "$@" &
    inner=$!
    local status=0
    wait "$inner" || status=$?
    inner=""
    return "$status"
}

if [ "$action" = make ]; then
    release=$1
    shift
    # unstable's Release files are signed for a week; the archive seen
    # here may be older.
    [ "$release" != unstable ] || set -- --aptopt='Acquire::Check-Valid-Until "false"' "$@"
    # mmdebstrap compresses as the name says (.tar.gz, say).
    made=$work/$(basename "$tarball")
    in_session mmdebstrap --quiet --mode=unshare "$@" "$release" "$made"
    mv "$made" "$tarball"
    exit 0
fi

if [ "$action" = here ]; then
    in_session "$@"
    exit 0
fi

share=$1
shift
[ -d "$share" ] || { echo "system: $share is not a folder" >&2; exit 1; }
[ -f "$tarball" ] || { echo "system: no tarball $tarball" >&2; exit 1; }
# enter-system.sh sets the system up in the namespaces and enters it.
inside bash -euo pipefail "$scripts/enter-system.sh" "$tarball" "$share" "$@"
