#!/usr/bin/env bash
# The release check. From the committed tree it makes the upstream tarball
# and the Debian source package, then leaves the checking to Debian's tools:
#  - the project's own checks, for what no tool checks: the tarball holds
#    exactly the tracked files less debian/, with modes 644 and 755; it
#    builds and passes the tests from a read-only tree; the copyright file's
#    licence text is LICENSE's; every version agrees;
#  - for each release: the .dsc built in a fresh system of that release
#    with only its declared build dependencies, then lintian (that
#    release's) on the .changes; blhc on the build log, and the program's
#    tests counted in it; hardening-check on the program; the -dbgsym
#    package and the C++ runtime in Depends; autopkgtest in a fresh test
#    system; the build with the nocheck profile, without the test tools;
#    the README's commands in a fresh system, then install, run as a user,
#    remove and purge;
#  - for each release and unstable: no package there has the package's
#    names;
#  - reprotest on this machine.
# A step that cannot be made here (not root, say) is skipped, and named in
# the last line, which then does not say "passed".
# Usage: packaging/check.sh [RELEASE...]    (default: bookworm trixie)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
src=$PWD
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
git=(git -c safe.directory="$src")

changes=$("${git[@]}" status --porcelain --untracked-files=no)
if [ -n "$changes" ]; then
    printf 'check: tracked files have uncommitted changes; commit them first:\n%s\n' "$changes" >&2
    exit 1
fi

scratch=$(mktemp -d) || { echo "check: cannot make a scratch folder in ${TMPDIR:-/tmp}" >&2; exit 1; }
job_names=() job_pids=()
plain_tmp=""
cleanup() {
    local pid
    for pid in "${job_pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "$plain_tmp" ] && [ "$plain_tmp" != "$TMPDIR" ]; then rm -rf --one-file-system "$plain_tmp"; fi
    chmod -R u+w "$scratch" 2>/dev/null || true
    rm -rf --one-file-system "$scratch"
    if [ -e "$scratch" ]; then
        echo "check: $scratch could not be deleted" >&2
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
# Every tool's own scratch files (lintian's, mmdebstrap's, the tests') go in
# here, and so leave with it.
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
# autopkgtest and reprotest split their testbed protocol's lines at spaces,
# so they cannot work in a folder whose path has one; they get a folder of
# /var/tmp then, which the clean-up removes.
plain_tmp=$TMPDIR
if [[ $plain_tmp == *[[:space:]]* ]]; then
    plain_tmp=$(mktemp -d /var/tmp/mancala-board-check-XXXXXX) || { echo "check: cannot make a folder in /var/tmp" >&2; exit 1; }
    echo "check: note: TMPDIR's path has a space, so autopkgtest and reprotest work in $plain_tmp"
fi
unmade=()

# skipped STEP REASON: STEP cannot be made here.
skipped() {
    echo "check: skipped: $1: $2" >&2
    unmade+=("$1 ($2)")
}

is_root() { [ "$(id -u)" -eq 0 ]; }

# --- The upstream tarball and the source package -------------------------

echo "check: the upstream tarball, from a clean clone under umask 002"
clone=$scratch/clone
(umask 002 && "${git[@]}" clone --quiet --no-hardlinks "$src" "$clone")
(cd "$clone" && umask 002 && cmake --workflow --preset dist >/dev/null)
tarball=$(find "$clone/build/dist" -maxdepth 1 -name 'mancala-board-*.tar.gz')
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$clone/build/dist/CMakeCache.txt")
[ "$tarball" = "$clone/build/dist/mancala-board-$version.tar.gz" ] || { echo "check: no tarball for $version: $tarball" >&2; exit 1; }
top=mancala-board-$version

echo "check: it holds exactly the tracked files less what .gitattributes keeps out, root's, 644 and 755"
tar -tzf "$tarball" | grep -v '/$' | sort >"$scratch/listed"
# A file is kept out when it, or a folder above it, is export-ignore.
"${git[@]}" -C "$clone" ls-files >"$scratch/files"
awk '{ print; while (sub(/\/[^\/]*$/, "")) print }' "$scratch/files" | sort -u |
    "${git[@]}" -C "$clone" check-attr --stdin export-ignore | awk -F': ' '$3 == "set" { print $1 }' >"$scratch/ignored"
awk -v top="$top/" 'NR == FNR { ignored[$0]; next }
    { kept = 1; p = $0; do { if (p in ignored) kept = 0 } while (sub(/\/[^\/]*$/, "", p)); if (kept) print top $0 }' \
    "$scratch/ignored" "$scratch/files" | sort >"$scratch/tracked"
diff "$scratch/tracked" "$scratch/listed"
! grep -q "^$top/debian/" "$scratch/listed" || { echo "check: the tarball holds debian/" >&2; exit 1; }
bad=$(tar -tvzf "$tarball" | awk '$2 != "root/root" || ($1 != "drwxr-xr-x" && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x")')
[ -z "$bad" ] || { printf 'check: unexpected owners or modes in the tarball:\n%s\n' "$bad" >&2; exit 1; }

echo "check: the source package: the tarball as mancala-board_$version.orig.tar.gz, and debian/"
pkg=$scratch/source
mkdir "$pkg"
cp "$tarball" "$pkg/mancala-board_$version.orig.tar.gz"
cmp "$tarball" "$pkg/mancala-board_$version.orig.tar.gz"
tar -xzf "$pkg/mancala-board_$version.orig.tar.gz" -C "$pkg"
"${git[@]}" -C "$clone" archive --format=tar HEAD:debian | (mkdir "$pkg/$top/debian" && tar -x -C "$pkg/$top/debian")
debian_version=$(dpkg-parsechangelog -l "$pkg/$top/debian/changelog" -S Version)
(cd "$pkg" && dpkg-source --build "$top" >/dev/null)
dsc=$pkg/mancala-board_$debian_version.dsc
[ -f "$dsc" ] || { echo "check: dpkg-source made no $dsc" >&2; exit 1; }

echo "check: every version says $version"
[[ $debian_version == "$version"-[0-9]* ]] ||
    { echo "check: debian/changelog's version $debian_version is not $version plus a revision" >&2; exit 1; }
grep -m 1 '^\* Noteworthy changes in release ' "$clone/NEWS" | grep -qF "release $version (" ||
    { echo "check: NEWS does not begin with $version" >&2; exit 1; }

echo "check: debian/copyright is DEP-5, with LICENSE's text"
# python3-debian belongs to Debian's own interpreter, whatever python3 is first on PATH.
/usr/bin/python3 packaging/copyright.py "$clone/debian/copyright" "$clone/LICENSE"

echo "check: the tarball builds and passes its tests in a read-only tree"
readonly_tree=$scratch/readonly
mkdir "$readonly_tree"
tar -xzf "$tarball" -C "$readonly_tree"
test_command=$(bash .ci/readme.sh tests)
test_command=${test_command//-B build/-B \"\$MANCALA_BOARD_BUILD\"}
test_command=${test_command//--build build/--build \"\$MANCALA_BOARD_BUILD\"}
test_command=${test_command//--test-dir build/--test-dir \"\$MANCALA_BOARD_BUILD\"}
chmod -R a-w "$readonly_tree/$top"
readonly_build() {
    cd "$readonly_tree/$top"
    MANCALA_BOARD_BUILD=$scratch/readonly-build bash -c "$test_command" >"$scratch/readonly.log" 2>&1 ||
        { cat "$scratch/readonly.log"; return 1; }
    DESTDIR=$scratch/installed cmake --install "$scratch/readonly-build" >/dev/null
}
if is_root; then
    # Root writes through permission bits, but not through a read-only mount.
    export -f readonly_build
    export readonly_tree top scratch test_command
    # shellcheck disable=SC2016 # expanded in the new mount namespace
    unshare --mount --propagation private bash -euo pipefail -c \
        'mount --bind -o ro "$readonly_tree" "$readonly_tree" && readonly_build'
else
    (readonly_build)
fi
(cd "$scratch/installed" && find . ! -type d | sort) >"$scratch/installed.list"
diff - "$scratch/installed.list" <<'EOF'
./usr/local/bin/mancala-board
./usr/local/share/doc/mancala-board/LICENSE
./usr/local/share/man/man6/mancala-board.6
EOF

# --- Each release, in fresh systems, side by side --------------------------

# isolated COMMAND...: COMMAND in mount and PID namespaces of its own, so
# that nothing it mounts outlives it, and every process it starts ends when
# it is stopped.
isolated() {
    unshare --mount --propagation private --pid --fork --kill-child=SIGKILL --mount-proc "$@"
}

# in_fresh_system RELEASE MMDEBSTRAP-OPTION...: a fresh minimal system of
# RELEASE, made and used by mmdebstrap's hooks and deleted by it.
in_fresh_system() {
    local release=$1
    shift
    isolated mmdebstrap --quiet --mode=root "$@" "$release" /dev/null
}

# lintian_options RELEASE: how RELEASE's lintian is run: every tag shown,
# pedantic and informational ones included, and any that is not overridden
# in debian/ fails. Debian 12's lintian knows policy only up to 4.6.2, so
# there, and only there, its newer-standards-version is tolerated.
lintian_options() {
    # Not --show-overrides: Debian 12's lintian then fails on the overridden
    # tags too.
    LINTIAN_OPTIONS="--pedantic --display-info --fail-on error,warning,info,pedantic"
    if [ "$1" = bookworm ]; then
        echo "check: note: $1: lintian's newer-standards-version is tolerated: its policy is older than the package's"
        LINTIAN_OPTIONS+=" --suppress-tags newer-standards-version"
    fi
    export LINTIAN_OPTIONS
}

# build_release RELEASE OUT: the .dsc built as Debian builds it, source and
# binary packages, in an unpacked tree that also holds a build/ made by the
# README's build command (which debian/source/options keeps out of the
# source package); then lintian of RELEASE on the result. Each hook is a
# script for mmdebstrap's shell, where $1 is the new system.
# shellcheck disable=SC2016 # the hooks expand in mmdebstrap's shell
build_release() {
    local release=$1
    export OUT=$2 DSC=$dsc BUILD_AND_RUN=$build_and_run
    lintian_options "$release"
    in_fresh_system "$release" --variant=buildd \
        --customize-hook='mkdir "$1/build" && cp -- "$(dirname "$DSC")"/mancala-board_* "$1/build/"' \
        --customize-hook='chroot "$1" useradd --create-home builder && chroot "$1" chown -R builder: /build' \
        --customize-hook='chroot "$1" apt-get build-dep --yes --no-install-recommends "/build/$(basename "$DSC")"' \
        --customize-hook='chroot "$1" runuser -u builder -- sh -c "cd /build && dpkg-source -x $(basename "$DSC") src && cd src && $BUILD_AND_RUN" >"$OUT/readme-build.log" 2>&1 || { cat "$OUT/readme-build.log"; exit 1; }' \
        --customize-hook='chroot "$1" runuser -u builder -- sh -c "cd /build/src && dpkg-buildpackage -us -uc" >"$OUT/build.log" 2>&1 || { cat "$OUT/build.log"; exit 1; }' \
        --customize-hook='chroot "$1" sh -c "cd /build/src/obj-* && ctest -N" >"$OUT/registered"' \
        --customize-hook='chroot "$1" apt-get install --yes --no-install-recommends lintian' \
        --customize-hook='chroot "$1" runuser -u builder -- sh -c "lintian $LINTIAN_OPTIONS /build/mancala-board_*.changes" && echo "lintian: no tag but the overridden ones"' \
        --customize-hook='find "$1/build" -maxdepth 1 -type f -name "mancala-board*" -exec cp -t "$OUT" {} +'
}

# nocheck_release RELEASE OUT: the binary package built with the nocheck
# profile, in a fresh system given only the build dependencies that
# profile asks for: none of the test tools may be there (groff-base comes
# with debhelper, by man-db), and no test may run.
# shellcheck disable=SC2016 # the hooks expand in mmdebstrap's shell
nocheck_release() {
    export OUT=$2 DSC=$dsc
    in_fresh_system "$1" --variant=buildd \
        --customize-hook='mkdir "$1/build" && cp -- "$(dirname "$DSC")"/mancala-board_* "$1/build/"' \
        --customize-hook='chroot "$1" useradd --create-home builder && chroot "$1" chown -R builder: /build' \
        --customize-hook='chroot "$1" apt-get build-dep --yes --no-install-recommends -P nocheck "/build/$(basename "$DSC")"' \
        --customize-hook='for tool in libgtest-dev strace mandoc jq git; do
            if chroot "$1" dpkg-query -W -f "\${db:Status-Status}\n" "$tool" 2>/dev/null | grep -qx installed; then
                echo "check: $tool is installed for a nocheck build"; exit 1
            fi
        done' \
        --customize-hook='chroot "$1" runuser -u builder -- sh -c "cd /build && dpkg-source -x $(basename "$DSC") src && cd src && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -Pnocheck" >"$OUT/build.log" 2>&1 || { cat "$OUT/build.log"; exit 1; }' \
        --customize-hook='test -f "$1"/build/mancala-board_*.deb || { echo "check: the nocheck build made no .deb"; exit 1; }'
    if grep -nE 'ctest|tests passed|Test +#' "$OUT/build.log"; then
        echo "check: a test ran in the nocheck build"
        return 1
    fi
    echo "built with the nocheck profile, without the test tools, and no test ran"
}

# names_release RELEASE OUT: no package of RELEASE, binary or source, has
# one of the package's names, as that release's own apt sees its archive.
# The binary and source indices are both read; a name the check can see
# (base-files) proves that it reads them. The hooks run in mmdebstrap's
# sh.
# shellcheck disable=SC2016 # the hooks expand in mmdebstrap's shell
names_release() {
    local options=()
    [ "$1" != unstable ] || options=(--aptopt='Acquire::Check-Valid-Until "false"')
    export OUT=$2 NAMES=$package_names
    in_fresh_system "$1" --variant=apt "${options[@]}" \
        --setup-hook='sed -n "s/^deb /deb-src /p" "$1/etc/apt/sources.list" >>"$1/etc/apt/sources.list"' \
        --customize-hook='chroot "$1" apt-cache policy base-files | grep -q Candidate &&
            chroot "$1" apt-cache showsrc base-files | grep -q "^Package: base-files" ||
            { echo "check: apt sees no base-files, binary or source: the check cannot see the archive"; exit 1; }' \
        --customize-hook='taken=""
            for name in $NAMES; do
                chroot "$1" apt-cache policy "$name" >"$OUT/policy" 2>&1
                chroot "$1" apt-cache showsrc "$name" >"$OUT/showsrc" 2>/dev/null || true
                if grep -q . "$OUT/policy" || grep -q . "$OUT/showsrc"; then
                    grep -E "^[^ ]|Candidate" "$OUT/policy" || true
                    grep -E "^(Package|Version): " "$OUT/showsrc" | sed "s/^/source: /" || true
                    taken="$taken $name"
                fi
            done
            [ -z "$taken" ] || { echo "check: these names are taken:$taken"; exit 1; }'
    echo "no package of $1 is called:" "$package_names"
}

# hardening RELEASE OUT: the binary packages (packaging/debs.sh), and the
# build log.
hardening() {
    local out=$2
    bash packaging/debs.sh "$out"
    # blhc reads the compiler and linker lines of the build log.
    blhc --all "$out/build.log"
    echo "blhc: every compiler and linker line has the build flags"
    # The package build runs the program's tests, every one, and none of
    # the project's tooling.
    local test
    for test in cli strace hardening link install manpage; do
        grep -qE "Test +#[0-9]+: mancala-board\.$test \.+ +Passed" "$out/build.log" ||
            { echo "check: the package build did not pass mancala-board.$test"; return 1; }
    done
    # As many tests ran and passed as the build registered: none disabled,
    # none left out, none failed.
    local registered ran
    registered=$(sed -n 's/^Total Tests: //p' "$out/registered")
    ran=$(sed -n 's/^100% tests passed, 0 tests failed out of //p' "$out/build.log")
    if [ -z "$registered" ] || [ "$ran" != "$registered" ]; then
        echo "check: the package build registered ${registered:-no} tests, and passed ${ran:-not all} of them"
        return 1
    fi
    if grep -nE 'Not Run|Disabled|tests did not run' "$out/build.log"; then
        echo "check: a test of the package build did not run"
        return 1
    fi
    if grep -nE 'misbuilt_|mancala-board\.(checks|ci_gate|docs|bench_reader)' "$out/build.log"; then
        echo "check: the package build runs the project's tooling tests"
        return 1
    fi
    echo "the package build passed all its $registered tests, each of the program's, and ran none of the tooling's"
    # Every test ran, and none skipped a check.
    if grep -nE 'skipped: |\*\*\*Skipped' "$out/build.log"; then
        echo "check: a test in the package build skipped a check"
        return 1
    fi
}

# autopkgtest_release RELEASE OUT: the package's tests, against the
# installed package, in a fresh test system.
autopkgtest_release() {
    local release=$1 out=$2
    isolated mmdebstrap --quiet --variant=minbase --include=apt-utils --skip=cleanup/apt/lists \
        "$release" "$out/testbed.tar"
    # Relative: autopkgtest-virt-unshare does not quote the tarball's path.
    (cd "$out" && TMPDIR=$plain_tmp isolated autopkgtest mancala-board_*.changes -- unshare --tarball testbed.tar) |
        tee "$out/autopkgtest.log"
    # A skipped test (strace that cannot trace) is not a pass here.
    local test
    for test in cli strace; do
        grep -qE "^$test +PASS" "$out/autopkgtest.log" || { echo "check: autopkgtest did not pass $test"; return 1; }
    done
}

# readme_release RELEASE OUT: in a fresh system, the README's
# prerequisites line, its build-and-run and test commands, then its
# commands that make and install the .deb, literally (as root, so without
# sudo); the program run by a user; then remove, and purge after another
# install, after each of which the system's files are those it had before
# the install; then the source package, built in the checkout.
# shellcheck disable=SC2016 # the hooks expand in mmdebstrap's shell
readme_release() {
    local release=$1
    export OUT=$2 CHECKOUT=$scratch/checkout.tar ORIG=$pkg/mancala-board_$version.orig.tar.gz
    cat >"$OUT/readme.sh" <<'SCRIPT'
set -euo pipefail
files() {
    find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var/log \
        -o -path /var/cache -o -path /var/lib/apt -o -path /root \) -prune -o -print | sort
}
cd /root/mancala-board
while IFS= read -r line; do
    [ -n "$line" ] || continue
    [[ $line == *"apt install"* ]] && files >/root/before
    echo "== the README (root): $line"
    eval "${line//sudo /}" </dev/null
done </root/package-commands
[ -f /root/before ] || { echo "the README installs no .deb with apt install"; exit 1; }
su - player -c mancala-board >/root/output
cmp /root/output /root/mancala-board/tests/expected_output.txt
# The README's two ways out, each from an install: remove, and purge.
for way in remove purge; do
    [ "$way" = remove ] || apt-get install --yes ../mancala-board_*.deb
    apt-get "$way" --yes mancala-board
    [ ! -e /usr/games/mancala-board ] || { echo "apt $way left /usr/games/mancala-board"; exit 1; }
    if [ "$way" = purge ] && dpkg-query -W mancala-board 2>/dev/null; then
        echo "dpkg still knows mancala-board after apt purge"
        exit 1
    fi
    files >/root/after
    diff /root/before /root/after
done
echo "installed, run as a user, removed, installed again and purged: nothing is left"
# The source package too, from the checkout, which the README's commands
# have left holding build/.
[ -d build ] || { echo "the README's commands left no build/"; exit 1; }
dpkg-buildpackage -us -uc >/root/source-build.log 2>&1 || { cat /root/source-build.log; exit 1; }
ls ../mancala-board_*.dsc
echo "the checkout, holding build/, built the source and binary packages"
SCRIPT
    in_fresh_system "$release" --variant=minbase \
        --customize-hook='mkdir "$1/root/mancala-board" && tar -C "$1/root/mancala-board" -xf "$CHECKOUT"' \
        --customize-hook='cp "$OUT/readme.sh" "$OUT/package-commands" "$ORIG" "$1/root/"' \
        --customize-hook='chroot "$1" useradd --create-home player' \
        --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin bash /root/readme.sh'
}

release_steps() { # release_steps RELEASE OUT: every step of one release, in order
    set -e
    echo "== $1: the .dsc built in a fresh system, source and binary, and lintian"
    build_release "$1" "$2"
    echo "== $1: hardening-check, the -dbgsym package, Depends, blhc"
    hardening "$1" "$2"
    if [ "$have_subuid" = yes ]; then
        echo "== $1: autopkgtest"
        autopkgtest_release "$1" "$2"
    fi
}

# reprotest_here: reprotest on this machine, user and group not varied (see
# HACKING.md).
reprotest_here() {
    cd "$(dirname "$dsc")"
    TMPDIR=$plain_tmp reprotest --store-dir=reprotest --vary=-user_group "$(basename "$dsc")" -- null
}

# The README's commands, for the fresh systems: its prerequisites line,
# its build-and-run and test commands, then its package commands.
build_and_run=$(bash .ci/readme.sh build-and-run)
bash .ci/readme.sh prerequisites build-and-run tests packages >"$scratch/package-commands"
# The package's names: the source package's and each binary package's.
package_names=$(sed -n 's/^\(Source\|Package\): *//p' "$clone/debian/control" | sort -u | tr '\n' ' ')
grep -q 'dpkg-buildpackage' "$scratch/package-commands" ||
    { echo "check: README.md's Packages section shows no dpkg-buildpackage" >&2; exit 1; }
# A checkout as a user has it, debian/ included (git archive would leave it out).
tar -C "$clone" --exclude=./.git --exclude=./build -cf "$scratch/checkout.tar" .

# start NAME COMMAND...: runs COMMAND in the background, in a process group
# of its own, with its output in $scratch/NAME.log.
start() {
    local name=$1
    shift
    set -m
    ("$@") >"$scratch/$name.log" 2>&1 &
    set +m
    job_names+=("$name")
    job_pids+=($!)
}

if ! is_root; then
    for release in "${releases[@]}"; do
        skipped "$release: the package built, linted, tested and installed in fresh systems" "mmdebstrap's root mode needs root"
    done
    skipped "reprotest" "it is run as root only"
fi
have_subuid=yes
if is_root && ! { grep -q '^root:' /etc/subuid && grep -q '^root:' /etc/subgid; } 2>/dev/null; then
    have_subuid=no
    skipped "autopkgtest" "autopkgtest-virt-unshare needs a subordinate ID range for root in /etc/subuid and /etc/subgid"
fi
if is_root; then
    for release in "${releases[@]}"; do
        mkdir -p "$scratch/$release" "$scratch/$release-readme"
        cp "$scratch/package-commands" "$scratch/$release-readme/"
        mkdir -p "$scratch/$release-nocheck"
        start "$release" release_steps "$release" "$scratch/$release"
        start "$release-readme" readme_release "$release" "$scratch/$release-readme"
        start "$release-nocheck" nocheck_release "$release" "$scratch/$release-nocheck"
    done
    # The names must be free where a Debian upload goes, too.
    for release in $(printf '%s\n' "${releases[@]}" unstable | awk '!seen[$0]++'); do
        mkdir -p "$scratch/$release-names"
        start "$release-names" names_release "$release" "$scratch/$release-names"
    done
    start reprotest reprotest_here
fi

failed=()
for i in "${!job_names[@]}"; do
    name=${job_names[i]} status=0
    wait "${job_pids[i]}" || status=$?
    echo
    echo "check: ---- $name (exit status $status) ----"
    cat "$scratch/$name.log"
    [ "$status" -eq 0 ] || failed+=("$name")
done
job_pids=()
if [ ${#failed[@]} -gt 0 ]; then
    echo "check: FAILED: ${failed[*]}" >&2
    exit 1
fi
if [ ${#unmade[@]} -gt 0 ]; then
    joined=$(printf '%s; ' "${unmade[@]}")
    echo "check: release check NOT passed; skipped: ${joined%; }"
    exit 1
fi
echo "check: release check passed"
