#!/bin/sh
# /usr/local/sbin/mount in the tools system, for piuparts: its bind of /dev
# made with the machine's mounts under it (rbind).
[ "$1 $2 $3" != "-o bind /dev" ] || { shift 3; exec /usr/bin/mount --rbind /dev "$@"; }
exec /usr/bin/mount "$@"
