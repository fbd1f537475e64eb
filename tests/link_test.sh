#!/bin/sh
# The executable is linked the way its build says it is:
#   static-pie      no interpreter and no shared libraries at all, and packed
#                   relative relocations (RELR) when PACKED is ON
#   dynamic         an interpreter, the C++ runtime shared
# Usage: link_test.sh PATH_TO_PROGRAM LINK [PACKED]
bin=$1
link=$2
packed=${3:-OFF}
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/lib.sh"
need readelf binutils

segments=$(readelf -lW "$bin") || exit 1
dynamic=$(readelf -dW "$bin") || exit 1
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort | tr '\n' ' ')
interpreter=no
# grep reads all its input (no -q), so that no writer is cut short.
if echo "$segments" | grep 'INTERP' >/dev/null; then interpreter=yes; fi

case $link in
    static-pie)
        [ "$interpreter" = no ] || fail "$link: it has a program interpreter"
        [ -z "$needed" ] || fail "$link: it needs shared libraries: $needed"
        if [ "$packed" = ON ]; then
            echo "$dynamic" | grep '(RELR)' >/dev/null || fail "$link: its relative relocations are not packed (no RELR)"
        fi
        ;;
    dynamic)
        [ "$interpreter" = yes ] || fail "$link: it has no program interpreter"
        case $needed in
            *libstdc++* | *libc++*) ;;
            *) fail "$link: it does not link the C++ runtime dynamically: $needed" ;;
        esac
        ;;
    *)
        echo "unknown link '$link'"
        exit 2
        ;;
esac
finish
