#!/usr/bin/env bash
# The release check. Everything is built in scratch trees of its own, from
# clones of this checkout, so the caller's build/ trees (and the maintainer
# configured in them) are never touched. It
#  - makes the .deb and checks what users get: lintian, the program's output,
#    hardening and link, Depends, modes and owners, the copyright file parsed
#    as DEP-5, and the versions in the manual page and the changelog;
#  - makes the source tarball with an untracked file in the tree, checks that
#    it holds exactly the tracked files, then builds, tests and installs it
#    from a read-only tree as `make distcheck` does, and makes the .deb from
#    it;
#  - makes both again as another user with umask 077, and on a tmpfs with
#    umask 002, and compares every one byte for byte with the first;
#  - makes the .deb with a caller's SOURCE_DATE_EPOCH and checks its dates.
# Run from a checkout without uncommitted changes to tracked files.
# Usage: packaging/check.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
src=$PWD
git=(git -c safe.directory="$src")

changes=$("${git[@]}" status --porcelain --untracked-files=no)
if [ -n "$changes" ]; then
    printf 'check: tracked files have uncommitted changes; commit them first:\n%s\n' "$changes" >&2
    exit 1
fi

scratch=$(mktemp -d)
tmpfs=""
cleanup() {
    if [ -n "$tmpfs" ] && mountpoint -q "$tmpfs"; then umount "$tmpfs"; fi
    chmod -R u+w "$scratch"
    rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch" # other users build in here
mkdir -m 777 "$scratch/home"
arch=$(dpkg --print-architecture)
# python3-debian belongs to Debian's own interpreter, whatever python3 is first on PATH.
python=/usr/bin/python3

# as_other COMMAND...: as root, runs COMMAND as nobody, so that read-only
# modes hold and the user differs; otherwise as the caller.
as_other() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME="$scratch/home" "$@"
    else
        "$@"
    fi
}

# the_one DIR NAME-PATTERN: the one file in DIR whose name matches.
the_one() {
    local matches
    matches=$(find "$1" -maxdepth 1 -type f -name "$2")
    if [ -z "$matches" ] || [ "$(wc -l <<<"$matches")" -ne 1 ]; then
        echo "expected one file $2 in $1, found: ${matches:-none}" >&2
        return 1
    fi
    echo "$matches"
}

# clone DIR: a clone of this checkout at DIR, made with the caller's umask.
clone() {
    "${git[@]}" clone --quiet --no-hardlinks "$src" "$1"
}

# both_packages TREE: makes the .deb and the tarball in TREE.
both_packages() {
    (cd "$1" && cmake --workflow --preset package >/dev/null && cmake --workflow --preset dist >/dev/null)
}

# same_as_first TREE: TREE's .deb and tarball equal the first ones, byte for byte.
same_as_first() {
    local file
    for file in "$deb" "$tarball"; do
        cmp "$file" "$1/${file#"$first/"}"
        sha256sum "$file" "$1/${file#"$first/"}"
    done
}

# members DEB [TAR-OPTION...]: tar's verbose listing of the control and the
# data members of DEB, one after the other.
members() {
    local deb=$1
    shift
    dpkg-deb --ctrl-tarfile "$deb" | tar -tv "$@"
    dpkg-deb --fsys-tarfile "$deb" | tar -tv "$@"
}

# modes_and_owners DEB: every file and directory in it belongs to root, with
# mode 755 (directories, the program) or 644 (everything else).
modes_and_owners() {
    local listing bad
    listing=$(members "$1")
    bad=$(awk '$2 != "root/root" || ($1 != "drwxr-xr-x" && $1 != "-rw-r--r--" && !($1 == "-rwxr-xr-x" && $6 ~ /^\.\/usr\/(games|bin)\/mancala$/))' <<<"$listing")
    [ -z "$bad" ] || { printf 'check: %s has unexpected owners or modes:\n%s\n' "$1" "$bad" >&2; return 1; }
}

echo "check: making both packages in a clone"
first=$scratch/first
clone "$first"
echo "not for the tarball" >"$first/an-untracked-file"
both_packages "$first"
deb=$(the_one "$first/build/package" "mancala_*_$arch.deb")
tarball=$(the_one "$first/build/dist" "mancala-*.tar.gz")
top=$(basename "$tarball" .tar.gz)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$first/build/package/CMakeCache.txt")

echo "check: lintian ${deb##*/}"
# The only hardening tag allowed: there is no call to fortify in the
# program's own code, and the C++ runtime linked into it is built without.
lintian --fail-on error,warning --display-info "$deb" | tee "$scratch/lintian"
if grep -v 'hardening-no-fortify-functions' "$scratch/lintian" | grep -q 'hardening-'; then
    echo "check: lintian reports missing hardening" >&2
    exit 1
fi

echo "check: what the package installs"
dpkg-deb -x "$deb" "$scratch/deb"
program=$scratch/deb/usr/games/mancala
"$program" >"$scratch/deb-output"
cmp "$scratch/deb-output" tests/expected_output.txt
sh tests/hardening_test.sh "$program"
sh tests/link_test.sh "$program" static-runtime
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [0-9][^\)]*\)$ ]] ||
    { echo "check: Depends is '$depends'; only the C library may be named" >&2; exit 1; }
modes_and_owners "$deb"

echo "check: the copyright file is DEP-5, with LICENSE's text"
"$python" - "$scratch/deb/usr/share/doc/mancala/copyright" LICENSE <<'EOF'
import sys
from debian.copyright import Copyright

with open(sys.argv[1], encoding="utf-8") as f:
    copyright = Copyright(f, strict=True)
with open(sys.argv[2], encoding="utf-8") as f:
    title, blank, holder, blank2, *text = f.read().splitlines()
assert copyright.header.upstream_name == "mancala", copyright.header.upstream_name
files = copyright.find_files_paragraph("usr/games/mancala")
assert files is not None, "no Files paragraph covers the program"
assert files.copyright == holder.removeprefix("Copyright (c) "), files.copyright
assert files.license.synopsis == "Expat", files.license.synopsis
assert files.license.text.splitlines() == text, "the licence text differs from LICENSE's:\n" + files.license.text
EOF

echo "check: the manual page and the changelog say version $version"
zcat "$scratch/deb/usr/share/man/man6/mancala.6.gz" | head -n 1 | grep -qF "\"mancala $version\"" ||
    { echo "check: the manual page says: $(zcat "$scratch/deb/usr/share/man/man6/mancala.6.gz" | head -n 1)" >&2; exit 1; }
zcat "$scratch/deb/usr/share/doc/mancala/changelog.gz" | head -n 1 | grep -q "^mancala ($version) " ||
    { echo "check: the changelog begins: $(zcat "$scratch/deb/usr/share/doc/mancala/changelog.gz" | head -n 1)" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    { echo "check: the package's Version is $(dpkg-deb -f "$deb" Version)" >&2; exit 1; }

echo "check: the tarball: exactly the tracked files, under $top/"
tar -tzf "$tarball" | grep -v '/$' | sort >"$scratch/listed"
"${git[@]}" ls-files | sed "s,^,$top/," | sort >"$scratch/tracked"
diff "$scratch/tracked" "$scratch/listed"

echo "check: the tarball builds and passes its tests in a read-only tree"
mkdir "$scratch/dist"
tar -xzf "$tarball" -C "$scratch/dist"
mkdir "$scratch/dist/$top/build" "$scratch/dist/dest"
chmod -R a-w "$scratch/dist/$top"
chmod 777 "$scratch/dist/$top/build" "$scratch/dist/dest"
test_command=$(grep -x 'cmake -S \. -B build -DMANCALA_BUILD_TESTS=ON && .*' README.md)
(cd "$scratch/dist/$top" && as_other bash -c "$test_command")
(cd "$scratch/dist/$top" && as_other env DESTDIR="$scratch/dist/dest" cmake --install build)
(cd "$scratch/dist/dest" && find . ! -type d | sort) >"$scratch/installed"
diff - "$scratch/installed" <<'EOF'
./usr/local/bin/mancala
./usr/local/share/doc/mancala/LICENSE
./usr/local/share/man/man6/mancala.6.gz
EOF

echo "check: the .deb made from the tarball, which has no git, is the same"
(cd "$scratch/dist/$top" && as_other bash -c \
    'cmake --preset package >/dev/null && cmake --build --preset package >/dev/null && cpack --preset deb >/dev/null')
cmp "$deb" "$scratch/dist/$top/build/package/${deb##*/}"

echo "check: both packages again, from a clone as another user, umask 077"
(umask 077 && clone "$scratch/other-user")
if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$scratch/other-user"; fi
(umask 077 && as_other bash -c "$(declare -f both_packages); both_packages '$scratch/other-user'")
same_as_first "$scratch/other-user"

echo "check: both packages again, from a clone on a tmpfs, umask 002"
# Another file system lists directories in another order.
if [ "$(id -u)" -eq 0 ]; then
    tmpfs=$scratch/tmpfs
    mkdir "$tmpfs"
    mount -t tmpfs -o size=1G,mode=755 tmpfs "$tmpfs"
    on_tmpfs=$tmpfs/clone
elif [ "$(findmnt -n -o FSTYPE -T /dev/shm 2>/dev/null)" = tmpfs ]; then
    on_tmpfs=$(mktemp -d /dev/shm/mancala-check-XXXXXX)
    trap 'rm -rf --one-file-system "$on_tmpfs"; cleanup' EXIT
else
    echo "check: no tmpfs to build on; this step is skipped" >&2
    on_tmpfs=""
fi
if [ -n "$on_tmpfs" ]; then
    (umask 002 && clone "$on_tmpfs" && both_packages "$on_tmpfs")
    modes_and_owners "$on_tmpfs/build/package/${deb##*/}"
    same_as_first "$on_tmpfs"
fi

echo "check: the .deb with the caller's SOURCE_DATE_EPOCH"
epoch=1234567890
clone "$scratch/dated"
(cd "$scratch/dated" && SOURCE_DATE_EPOCH=$epoch cmake --workflow --preset package >/dev/null)
dated=$scratch/dated/build/package/${deb##*/}
want=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
dates=$(TZ=UTC members "$dated" --full-time | awk '{ print $4 " " $5 }' | sort -u)
want_ar=$(TZ=UTC date -d "@$epoch" '+%b %-d %H:%M %Y')
ar_dates=$(TZ=UTC ar tv "$dated" | awk '{ print $4 " " $5 " " $6 " " $7 }' | sort -u)
if [ "$dates" != "$want" ] || [ "$ar_dates" != "$want_ar" ]; then
    printf 'check: SOURCE_DATE_EPOCH=%s is %s, but the .deb holds these dates:\n%s\n%s\n' \
        "$epoch" "$want" "$dates" "$ar_dates" >&2
    exit 1
fi

echo "check: release check passed"
