#!/bin/sh
# /usr/local/sbin/umount in the release's tools system, for the install and
# purge test: its /dev unmounted with the mounts under it (lazy), which is
# how a user namespace unmounts the machine's mounts under it.
case $1 in */dev) exec /usr/bin/umount --lazy "$@" ;; esac
exec /usr/bin/umount "$@"
