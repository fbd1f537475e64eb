#!/usr/bin/env bash
# Fresh Debian systems, the one way every check here makes and enters them.
#   make TARBALL RELEASE [MMDEBSTRAP-OPTION...]
#       a fresh system of RELEASE, made by mmdebstrap (--arch=ARCH for
#       another architecture, --variant, --include...), saved as TARBALL,
#       so that a run makes each base system once;
#   run TARBALL SHARE COMMAND [ARG...]
#       a system unpacked from TARBALL, with the folder SHARE at /share, in
#       which COMMAND runs as root, in a clean environment (HOME, LANG,
#       TERM and PATH only; give others as NAME=VALUE words before it);
#   here COMMAND [ARG...]
#       COMMAND on this system, which makes systems of its own (sbuild, say);
#   checkout TARBALL
#       the checkout this script is in, .git included and build trees left
#       out, saved as TARBALL, for a system's /share.
# All but checkout run in mount and PID namespaces of their own, in a work
# folder of their own under TMPDIR (default /var/tmp), which holds the
# system and is mmdebstrap's TMPDIR too, so that its scratch files go with
# it. The system's / is a mount point, and the process's root that of its
# mount namespace, as in a container, so that what runs there can make
# namespaces and systems of its own (a chroot could not). Stopped by a
# signal, it passes TERM on to every process in the namespaces and waits
# for their clean-ups (ten minutes at most). Whatever happens, stopped or
# not, everything goes at the end: the namespaces, and so every process
# and mount in them, then the work folder, which must then be gone.
# mmdebstrap makes the systems and sbuild builds in them; this is only what
# they leave to their caller: mmdebstrap's hooks run their commands in a
# chroot, which can make no user namespace, and nothing there checks what
# is left when it is stopped.
set -euo pipefail
shopt -s inherit_errexit

usage() {
    sed -n '2,15s/^# \{0,1\}//p' "$0" >&2
    exit 2
}
[ $# -ge 2 ] || usage
action=$1
shift
case $action in
    make | run)
        [ $# -ge 2 ] || usage
        tarball=$1
        shift
        ;;
    here) ;;
    checkout)
        [ $# -eq 1 ] || usage
        # CI's other gates make their build trees meanwhile: tar's status 1
        # says only that a folder changed as it was read, and those trees
        # are left out.
        tar -C "$(dirname "$0")/.." --exclude='./build*' --warning=no-file-changed --warning=no-file-removed \
            -cf "$1" . || [ $? -eq 1 ]
        exit 0
        ;;
    *) usage ;;
esac

work=$(mktemp -d "${TMPDIR:-/var/tmp}/mancala-board-system-XXXXXX") ||
    { echo "system: cannot make a work folder in ${TMPDIR:-/var/tmp}" >&2; exit 1; }
inner=""
ended() { # ended PID: this script's child PID has ended (a zombie, or gone)
    [ ! -e "/proc/$1" ] || grep -q '^State:.*zombie' "/proc/$1/status" 2>/dev/null
}
cleanup() {
    local status=$? child="" mounts
    # A second signal must not cut the clean-up short.
    trap '' HUP INT TERM
    trap - EXIT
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
    rm -rf --one-file-system "$work"
    mounts=$(findmnt -rn -o TARGET) || { echo "system: findmnt failed, so $work may not be all gone" >&2; exit 1; }
    if [ -e "$work" ] || grep -qF "$work" <<<"$mounts"; then
        echo "system: $work is not all gone" >&2
        exit 1
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
# sbuild's unshare mode unpacks its system in TMPDIR as a subordinate user,
# who must be able to reach it.
chmod 755 "$work"
mkdir "$work/tmp"

# The namespace's first process: runs its job, and when TERM stops it,
# passes TERM on to every process in the namespace and ends only when none
# is left, so that their clean-ups are done. The job gets back INT and
# QUIT, which bash ignores in a job in the background.
# shellcheck disable=SC2016 # expanded in the namespaces
first='
stopped=""
trap "stopped=1; kill -TERM -1 2>/dev/null" TERM
: >"$WORK/stoppable"
env --default-signal=INT,QUIT "$@" &
wait "$!"
status=$?
if [ -n "$stopped" ]; then
    while kill -0 -1 2>/dev/null; do sleep 0.1; done
fi
exit "$status"
'
# inside SCRIPT ARG...: SCRIPT, in bash, in new mount and PID namespaces.
inside() {
    local script=$1
    shift
    unshare --mount --propagation private --pid --fork --kill-child=SIGKILL --mount-proc \
        env WORK="$work" TMPDIR="$work/tmp" bash -c "$first" first bash -euo pipefail -c "$script" inside "$@" &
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
    # shellcheck disable=SC2016 # expanded in the namespaces
    # mmdebstrap compresses as the name says (.tar.gz, say).
    made=$work/$(basename "$tarball")
    inside 'mmdebstrap --quiet --mode=root "$@"' "$@" "$release" "$made"
    mv "$made" "$tarball"
    exit 0
fi

if [ "$action" = here ]; then
    # shellcheck disable=SC2016 # expanded in the namespaces
    inside '"$@"' "$@"
    exit 0
fi

share=$1
shift
[ -d "$share" ] || { echo "system: $share is not a folder" >&2; exit 1; }
[ -f "$tarball" ] || { echo "system: no tarball $tarball" >&2; exit 1; }
# shellcheck disable=SC2016 # expanded in the namespaces
inside '
    tarball=$1 share=$2
    shift 2
    root=$WORK/root
    mkdir "$root"
    tar -C "$root" --xattrs --xattrs-include="*" -xf "$tarball"
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mkdir -p "$root/share"
    mount --bind "$share" "$root/share"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # As switch_root does it: the system moved over /, then made the root,
    # with nothing of this machine left beneath it in reach, and no tool
    # of the system needed (a minimal one may have no umount).
    cd "$root"
    mount --move . /
    exec chroot . env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
' "$tarball" "$share" "$@"
