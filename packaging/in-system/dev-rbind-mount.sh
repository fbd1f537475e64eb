#!/bin/sh
# /usr/local/sbin/mount in the release's tools system, for the install and
# purge test: its bind of /dev made with the machine's mounts under it
# (rbind): a user namespace binds the machine's mounts only with them.
[ "$1 $2 $3" != "-o bind /dev" ] || { shift 3; exec /usr/bin/mount --rbind /dev "$@"; }
exec /usr/bin/mount "$@"
