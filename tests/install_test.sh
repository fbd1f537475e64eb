#!/usr/bin/env bash
# The install holds the program, its manual page and the license, with
# directories 755 and files 644 (755 for the program) whatever the umask:
# tried under 002, which would leave directories group-writable, and 077,
# which would shut other users out.
# Usage: install_test.sh BUILD_DIR BINDIR MANDIR DOCDIR   (relative to the prefix)
set -u

build=$1 bindir=$2 mandir=$3 docdir=$4
tmp=$(mktemp -d) || { echo "FAIL: cannot make a scratch folder in ${TMPDIR:-/tmp}"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
failures=0

for mask in 002 077; do
    dest=$tmp/$mask
    if ! (umask "$mask" && DESTDIR=$dest cmake --install "$build" --prefix /usr/local >"$tmp/log" 2>&1); then
        echo "FAIL: umask $mask: the install failed: $(cat "$tmp/log")"
        failures=$((failures + 1))
        continue
    fi
    listing=$(cd "$dest" && find . -mindepth 1 -printf '%m %y %p\n' | sort -k3)
    files=$(awk '$2 == "f" { print $3 }' <<<"$listing" | sort)
    want=$(printf './usr/local/%s\n' "$bindir/mancala-board" "$docdir/LICENSE" "$mandir/man6/mancala-board.6" | sort)
    [ "$files" = "$want" ] || { echo "FAIL: umask $mask: installed files: $files"; failures=$((failures + 1)); }
    bad=$(awk '!(($2 == "d" && $1 == 755) || ($2 == "f" && $1 == 644) || ($3 == program && $1 == 755))' program="./usr/local/$bindir/mancala-board" <<<"$listing")
    [ -z "$bad" ] || { echo "FAIL: umask $mask: unexpected modes: $bad"; failures=$((failures + 1)); }
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
