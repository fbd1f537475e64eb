#!/usr/bin/env bash
# The release check: makes both packages, lints the .deb and runs the program
# from it, builds, tests and installs the tarball the way `make distcheck`
# does and makes the .deb from it, then makes both packages again from a
# second clone, in another folder, as another user and with another umask,
# and compares them byte for byte.
# Run from a clean git checkout. Usage: packaging/check.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
src=$PWD

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
chmod 755 "$scratch" # other users build in here
mkdir -m 777 "$scratch/home"

# as_other COMMAND...: as root, runs COMMAND as nobody, so that read-only
# modes hold and the user differs; otherwise as the caller.
as_other() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME="$scratch/home" "$@"
    else
        "$@"
    fi
}

# the_one PATTERN: the one file that matches.
the_one() {
    local matches=($1)
    [ ${#matches[@]} -eq 1 ] && [ -f "${matches[0]}" ] ||
        { echo "expected one file matching $1, found: ${matches[*]}" >&2; return 1; }
    echo "${matches[0]}"
}

echo "check: making both packages"
rm -rf build/package
cmake --workflow --preset package --fresh
deb=$(the_one "build/package/mancala_*_$(dpkg --print-architecture).deb")
tarball=$(the_one "build/package/mancala-*.tar.gz")
top=$(basename "$tarball" .tar.gz)

echo "check: lintian $deb"
lintian --fail-on error,warning "$deb"

echo "check: running the program from the package"
dpkg-deb -x "$deb" "$scratch/deb"
"$scratch/deb/usr/games/mancala" >"$scratch/deb-output"
cmp "$scratch/deb-output" tests/expected_output.txt

echo "check: the tarball: exactly the tracked files, under $top/"
tar -tzf "$tarball" | grep -v '/$' | sort >"$scratch/listed"
git -c safe.directory="$src" ls-files | sed "s,^,$top/," | sort >"$scratch/tracked"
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
./usr/local/share/doc/mancala/changelog.gz
./usr/local/share/doc/mancala/copyright
./usr/local/share/man/man6/mancala.6.gz
EOF

echo "check: the .deb made from the tarball, which has no git, is the same"
(cd "$scratch/dist/$top" && as_other bash -c \
    'cmake --preset package >/dev/null && cmake --build --preset package >/dev/null && cpack --preset deb >/dev/null')
cmp "$deb" "$scratch/dist/$top/$deb"

echo "check: both packages again, from a clone elsewhere, as another user, umask 077"
(umask 077 && git -c safe.directory="$src" clone --quiet --no-hardlinks "$src" "$scratch/a-second-clone")
if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$scratch/a-second-clone"; fi
(cd "$scratch/a-second-clone" && umask 077 && as_other cmake --workflow --preset package >/dev/null)
for file in "$deb" "$tarball"; do
    cmp "$file" "$scratch/a-second-clone/$file"
    sha256sum "$file" "$scratch/a-second-clone/$file"
done
echo "check: release check passed"
