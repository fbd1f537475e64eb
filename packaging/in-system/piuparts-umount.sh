#!/bin/sh
# /usr/local/sbin/umount in the tools system, for piuparts: its /dev
# unmounted with the mounts under it (lazy).
case $1 in */dev) exec /usr/bin/umount --lazy "$@" ;; esac
exec /usr/bin/umount "$@"
