#!/usr/bin/env bash
# Run by system.sh run, in its user, mount and PID namespaces (WORK its
# work folder): the system unpacked from TARBALL, with SHARE at /share, set
# up and entered, and COMMAND run in it as root, in a clean environment.
# Usage: enter-system.sh TARBALL SHARE COMMAND [ARG...]
set -euo pipefail
tarball=$1 share=$2
shift 2
root=$WORK/root
mkdir "$root"
# No device node can be made in a user namespace: /dev is this
# machine's, bound below.
tar -C "$root" --xattrs --xattrs-include="*" --exclude="./dev/*" -xf "$tarball"
mount -n --bind "$root" "$root"
mount -n -t proc proc "$root/proc"
mount -n --rbind /dev "$root/dev"
# A /dev/shm of its own: systems side by side would share this
# machine's, where faketime names its semaphores by process IDs,
# which each PID namespace counts from 1.
mount -n -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
mount -n --rbind /sys "$root/sys"
mkdir -p "$root/share"
mount -n --bind "$share" "$root/share"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Namespaces made in the system map a part of what this one maps.
echo root:1:65535 >"$root/etc/subuid"
echo root:1:65535 >"$root/etc/subgid"
# No mount is written in /run/mount/utab (-n), which only the real
# root may write.
# As switch_root does it: the system moved over /, then made the root,
# with nothing of this machine left beneath it in reach, and no tool
# of the system needed (a minimal one may have no umount).
cd "$root"
mount -n --move . /
exec /usr/sbin/chroot . env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
