#!/usr/bin/env bash
# The install holds the program, its manual page and the license, with
# directories 755 and files 644 (755 for the program) whatever the umask:
# tried under 002, which would leave directories group-writable, and 077,
# which would shut other users out.
# Usage: install_test.sh BUILD_DIR BINDIR MANDIR DOCDIR   (relative to the prefix)
set -u
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/lib.sh"

build=$1 bindir=$2 mandir=$3 docdir=$4
tmp=$(mktemp -d) || { fail "cannot make a scratch folder in ${TMPDIR:-/tmp}"; finish; }
trap 'rm -rf "$tmp"' EXIT

for mask in 002 077; do
    dest=$tmp/$mask
    if ! (umask "$mask" && DESTDIR=$dest cmake --install "$build" --prefix /usr/local >"$tmp/log" 2>&1); then
        fail "umask $mask: the install failed: $(cat "$tmp/log")"
        continue
    fi
    listing=$(cd "$dest" && find . -mindepth 1 -printf '%m %y %p\n' | sort -k3)
    files=$(awk '$2 == "f" { print $3 }' <<<"$listing" | sort)
    want=$(printf './usr/local/%s\n' "$bindir/mancala-board" "$docdir/LICENSE" "$mandir/man6/mancala-board.6" | sort)
    [ "$files" = "$want" ] || fail "umask $mask: installed files: $files"
    bad=$(awk '!(($2 == "d" && $1 == 755) || ($2 == "f" && $1 == 644) || ($3 == program && $1 == 755))' program="./usr/local/$bindir/mancala-board" <<<"$listing")
    [ -z "$bad" ] || fail "umask $mask: unexpected modes: $bad"
done

finish
