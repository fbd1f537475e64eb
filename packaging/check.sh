#!/usr/bin/env bash
# The release check. From the committed tree it makes the upstream tarball
# and the Debian source package, then leaves the checking to Debian's tools:
#  - the project's own checks, for what no tool checks: the tarball holds
#    exactly the tracked files less what .gitattributes keeps out (debian/
#    and tooling-tests/), owned by root (its modes are the dist recipe's,
#    which the tooling's tests check), and gbp export-orig makes the same
#    file from the release's tag; it builds and passes the README's tests
#    from a read-only tree; the copyright file's licence text is LICENSE's;
#    the changelog's version is the project's (NEWS's is the docs test's);
#  - for each release, as Debian's pipeline does it: sbuild's build in a
#    fresh system holding only the build dependencies, with that release's
#    lintian, and sbuild's autopkgtest; the packaged program linked
#    dynamically, and a -dbgsym package; then, in a fresh system of the
#    release with its own tools, blhc on the build log, the tests it ran
#    counted, lintian's tolerated tags still raised, and piuparts; no
#    package of the package's names there; the build with the nocheck profile,
#    without the test tools; a -B build; the source and binary packages
#    built twice in a row; and for Debian 12 and 13, the README's commands
#    in a fresh system;
#  - when unstable is checked, a build for i386 and a cross-build for
#    arm64 there; when Debian 13 is, reprotest there.
# Every system is made with .ci/system.sh. This machine builds the project
# itself (the README's prerequisites), makes the source package and reads
# the changelog (dpkg-dev), makes the .orig.tar.gz as a packager does
# (git-buildpackage), parses debian/copyright (python3-debian), makes the
# systems (mmdebstrap, sbuild), and runs sbuild's autopkgtest
# (autopkgtest).
# Each job reports its own result; the last lines name the releases whose
# every job passed, then the jobs that passed, or what failed or was not
# run. A step that cannot be made here (no subordinate IDs, say) is skipped, and
# named in the last line, which then does not say "passed".
# Usage: packaging/check.sh [RELEASE...]   (default: the releases --releases prints)
#        packaging/check.sh --releases     the default releases, on one line
#   CHECK_JOBS="JOB..." runs only the jobs named (bookworm-nocheck
#   trixie-reprotest, say; a bad name lists them all); the others are
#   skipped, so the check does not pass. Not with CI=true.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
src=$PWD
# The one list of the releases checked by default; CI reads it.
default_releases=(bookworm trixie unstable)
if [ "${1:-}" = --releases ]; then
    echo "${default_releases[*]}"
    exit 0
fi
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=("${default_releases[@]}")
git=(git -c safe.directory="$src")

changes=$("${git[@]}" status --porcelain --untracked-files=no)
if [ -n "$changes" ]; then
    printf 'check: tracked files have uncommitted changes; commit them first:\n%s\n' "$changes" >&2
    exit 1
fi

# In a folder that can hold systems (.ci/system.sh place says which, and
# why when it is not TMPDIR): sbuild unpacks its build systems in its
# TMPDIR, under this one.
place=$(bash .ci/system.sh place) || exit 1
scratch=$(mktemp -d "$place/mancala-board-check-XXXXXX") || { echo "check: cannot make a scratch folder in $place" >&2; exit 1; }
echo "check: its scratch folder: $scratch"
# shellcheck source=/dev/null # jobs.sh, checked on its own
. "$src/.ci/jobs.sh"
cleanup() {
    # A second signal must not cut the clean-up short.
    trap '' HUP INT TERM
    jobs_stop
    chmod -R u+w "$scratch" 2>/dev/null || true
    # Some of its files may be owned by subordinate IDs.
    bash "$src/.ci/system.sh" delete "$scratch" || true
    if [ -e "$scratch" ]; then
        echo "check: $scratch could not be deleted" >&2
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
# sbuild's unshare mode reaches the source package, and the folder its
# build systems are unpacked in, as a subordinate user.
chmod 755 "$scratch"
# Every tool's own scratch files (sbuild's, mmdebstrap's, the tests') go in
# here, and so leave with it.
mkdir -m 755 "$scratch/tmp"
export TMPDIR=$scratch/tmp
unmade=()
# Each build runs as many jobs as this process may use processors (nproc),
# not as many as the machine has, which dpkg would count.
jobs="parallel=$(nproc)"
export DEB_BUILD_OPTIONS=$jobs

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

echo "check: it holds exactly the tracked files less what .gitattributes keeps out, owned by root"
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
# Its modes are checked by the tooling's tests, under hostile umasks; its
# owners only here.
bad=$(tar -tvzf "$tarball" | awk '$2 != "root/root"')
[ -z "$bad" ] || { printf 'check: entries of the tarball not owned by root/root:\n%s\n' "$bad" >&2; exit 1; }

# One .orig.tar.gz, whoever makes it: a packager's gbp export-orig, with
# debian/gbp.conf, from the release's tag (made here in the clone only).
echo "check: gbp export-orig makes the same tarball from the tag v$version"
"${git[@]}" -C "$clone" tag "v$version"
mkdir "$scratch/gbp"
(cd "$clone" && gbp export-orig --tarball-dir="$scratch/gbp" >"$scratch/gbp.log" 2>&1) ||
    { cat "$scratch/gbp.log"; echo "check: gbp export-orig failed" >&2; exit 1; }
cmp "$tarball" "$scratch/gbp/mancala-board_$version.orig.tar.gz" ||
    { echo "check: gbp export-orig's mancala-board_$version.orig.tar.gz is not the dist workflow's tarball" >&2; exit 1; }

echo "check: the source package: the tarball as mancala-board_$version.orig.tar.gz, and debian/"
pkg=$scratch/source
mkdir "$pkg"
cp "$tarball" "$pkg/mancala-board_$version.orig.tar.gz"
tar -xzf "$pkg/mancala-board_$version.orig.tar.gz" -C "$pkg"
"${git[@]}" -C "$clone" archive --format=tar HEAD:debian | (mkdir "$pkg/$top/debian" && tar -x -C "$pkg/$top/debian")
debian_version=$(dpkg-parsechangelog -l "$pkg/$top/debian/changelog" -S Version)
distribution=$(dpkg-parsechangelog -l "$pkg/$top/debian/changelog" -S Distribution)
(cd "$pkg" && dpkg-source --build "$top" >/dev/null)
dsc=$pkg/mancala-board_$debian_version.dsc
[ -f "$dsc" ] || { echo "check: dpkg-source made no $dsc" >&2; exit 1; }

# NEWS's version is checked by the docs test, one of the tooling's tests,
# which CI runs.
echo "check: debian/changelog says $version"
[[ $debian_version == "$version"-[0-9]* ]] ||
    { echo "check: debian/changelog's version $debian_version is not $version plus a revision" >&2; exit 1; }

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
readonly_args=("$readonly_tree/$top" "$scratch/readonly-build" "$scratch/installed" "$scratch/readonly.log" "$test_command")
if is_root; then
    # Root writes through permission bits, but not through a read-only mount.
    unshare --mount --propagation private bash packaging/readonly-build.sh --bind-read-only "${readonly_args[@]}"
else
    bash packaging/readonly-build.sh "${readonly_args[@]}"
fi
(cd "$scratch/installed" && find . ! -type d | sort) >"$scratch/installed.list"
diff - "$scratch/installed.list" <<'EOF'
./usr/local/bin/mancala-board
./usr/local/share/doc/mancala-board/LICENSE
./usr/local/share/man/man6/mancala-board.6
EOF

# --- Each release, in fresh systems, side by side --------------------------

# The jobs, the one list of them: for each release checked, JOBS; for
# Debian 12 and 13, the README's too; and those of every check, each when
# its release is checked (so that the hosts that check different releases
# make each once): the i386 build and the arm64 cross-build where a Debian
# upload goes, and reprotest in the last stable release. A job is named
# RELEASE-JOB, runs as JOB_job (dashes as underscores), in $scratch/NAME,
# and reports itself there (passed); any expected job that did not fails
# the check, named.
release_jobs=(build nocheck arch-any twice names)
readme_releases=(bookworm trixie)
every_check_jobs=(unstable-i386 unstable-cross-arm64 trixie-reprotest)
expected=()
for release in "${releases[@]}"; do
    for job in "${release_jobs[@]}"; do expected+=("$release-$job"); done
    [[ " ${readme_releases[*]} " != *" $release "* ]] || expected+=("$release-readme")
done
for name in "${every_check_jobs[@]}"; do
    [[ " ${releases[*]} " != *" ${name%%-*} "* ]] || expected+=("$name")
done
selected=("${expected[@]}")
if [ -n "${CHECK_JOBS:-}" ]; then
    [ "${CI:-}" != true ] || { echo "check: CHECK_JOBS runs part of the check, which CI may not" >&2; exit 2; }
    for name in $CHECK_JOBS; do
        [[ " ${expected[*]} " == *" $name "* ]] ||
            { echo "check: CHECK_JOBS names $name, which is none of this check's jobs: ${expected[*]}" >&2; exit 2; }
    done
    selected=()
    for name in "${expected[@]}"; do
        if [[ " $CHECK_JOBS " == *" $name "* ]]; then
            selected+=("$name")
        else
            skipped "$name" "not in CHECK_JOBS"
        fi
    done
fi

# passed OUT WHAT: the job in OUT passed, as WHAT says; printed, and kept as
# its result, which the verdict reads.
passed() {
    echo "$2"
    printf '%s\n' "$2" >"$1/passed"
}

# Every system is made, entered and removed by .ci/system.sh; sbuild makes
# its own build systems, from the base system given, under it too.
system() { bash "$src/.ci/system.sh" "$@"; }

# lintian_options RELEASE: how RELEASE's lintian is run: every tag shown,
# pedantic and informational ones included, and any that is not overridden
# in debian/ fails; but for the tags in which one release's lintian asks
# what another release's tools forbid (see HACKING.md), which are shown as
# notes. Not --show-overrides: Debian 12's lintian then fails on the
# overridden tags. Each tolerated tag must be one that lintian raises
# there (packaging/in-system/release-tools.sh), or the tolerance is stale.
declare -A tolerated=(
    # Their policy is older than the package's, which is unstable's; and
    # their lintian knows no watch file format 5, which unstable's asks
    # for when upstream cannot be tracked (see uscan_format5).
    [bookworm]="newer-standards-version missing-debian-watch-file-standard"
    [trixie]="newer-standards-version missing-debian-watch-file-standard"
    # Debian 12's and 13's lintian warn without Priority, and Debian 12's
    # dpkg builds as root without Rules-Requires-Root; Debian 12's
    # debhelper has compat level 14 only as one still open for development
    # (dh_assistant supported-compat-levels there: 13 the highest stable,
    # 15 the highest).
    [unstable]="redundant-priority-optional-field redundant-rules-requires-root-no-field package-uses-old-debhelper-compat-version"
)
# The releases whose uscan reads debian/watch's format 5 (Untrackable:);
# the others' uscan takes it for an obsolete version 1 file with nothing to
# follow, which release-tools.sh notes, as for a tolerated tag.
uscan_format5=" unstable "

lintian_options() {
    local options="--pedantic --display-info --fail-on error,warning,info,pedantic"
    if [ -n "${tolerated[$1]:-}" ]; then
        echo "check: note: $1: lintian's ${tolerated[$1]// /, } tolerated: see HACKING.md" >&2
        options+=" --suppress-tags ${tolerated[$1]// /,}"
    fi
    echo "$options"
}

# sbuild's settings for every build: a lintian or an autopkgtest that
# fails fails the build, and what the hooks and autopkgtest print is in the
# log. autopkgtest runs as this user, who is root in the systems it makes
# (autopkgtest-virt-unshare); piuparts needs the real root, which sbuild
# would get with sudo, so it runs in a system of the release instead
# (release-tools.sh).
cat >"$scratch/sbuild.conf" <<'EOF'
$lintian_require_success = 1;
$run_piuparts = 0;
$run_autopkgtest = 0;
$autopkgtest_root_args = '';
$autopkgtest_require_success = 1;
# Set, so that the build job's --autopkgtest-opts are the whole of them:
# left unset in unshare mode, Debian 13's sbuild would put its own testbed
# first, one of the changelog's distribution.
$autopkgtest_opts = [];
$log_external_command_output = 1;
$log_external_command_error = 1;
# Debian 12's sbuild would otherwise unpack its build systems in /tmp,
# whatever TMPDIR says, and leave them there when it is stopped.
$unshare_tmpdir_template = ($ENV{TMPDIR} // '/tmp') . '/tmp.sbuild.XXXXXXXXXX';
1;
EOF

# sbuilt BASE OUT SBUILD-OPTION...: the source package built by sbuild in a
# build system made from the base system BASE (a release, or a release and
# an architecture: unstable-i386), holding only the build dependencies; the
# results in OUT, and sbuild's log as OUT/sbuild.log. The .changes names
# the changelog's distribution, as an upload's does, whatever the release.
sbuilt() {
    local base=$1 out=$2 status=0
    shift 2
    mkdir -p "$out"
    (cd "$out" && SBUILD_CONFIG=$scratch/sbuild.conf system here sbuild --chroot-mode=unshare \
        --chroot="$bases/$base-buildd.tar" --dist="$distribution" --build-dir="$out" \
        "$@" "$dsc") >"$out/sbuild.out" 2>&1 || status=$?
    # sbuild names its log after the package and the host architecture.
    find "$out" -maxdepth 1 -name 'mancala-board_*.build' -type l -exec cp -L {} "$out/sbuild.log" \;
    if [ "$status" -ne 0 ]; then
        cat "$out/sbuild.out"
        # The build's own last lines, which say why it failed, before the
        # sections sbuild adds after it (the post-build commands, the
        # clean-up, the summary), which a tail of the log would show instead.
        awk '/^\| (Post Build|Cleanup|Summary)/ { exit } { last[NR % 60] = $0; n = NR }
            END { for (i = n - 59; i <= n; i++) if (i > 0) print last[i % 60] }' "$out/sbuild.log" 2>/dev/null || true
        grep -E '^(Fail-Stage|Status): ' "$out/sbuild.log" 2>/dev/null || true
        # A failing test's own lines, which the log's end may not reach.
        grep -E '^FAIL|\*\*\*Failed|tests FAILED' "$out/sbuild.log" 2>/dev/null || true
        echo "check: sbuild failed (exit status $status); the last lines of its build are above"
        return 1
    fi
    grep -E '^(Status|Build-Time|Host Architecture): ' "$out/sbuild.log" | awk '!seen[$0]++' | sed 's/^/sbuild: /'
}

# build_job RELEASE OUT: sbuild's build, source and binary packages, with
# lintian of RELEASE and autopkgtest in a minimal system of RELEASE; the
# packages checked; then that release's other tools on them
# (packaging/in-system/release-tools.sh).
build_job() {
    local release=$1 out=$2 options
    options=$(lintian_options "$release")
    echo "== $release: sbuild, source and binary packages, lintian in the build system, and autopkgtest"
    # The tests the build registered, in its log for release-tools.sh:
    # dh_auto_test's tree, named by the host's GNU type.
    sbuilt "$release" "$out" --source --arch-all --arch-any --run-lintian --lintian-opts="$options" \
        --finished-build-commands="ctest -N --test-dir %SBUILD_PKGBUILD_DIR/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)" \
        --run-autopkgtest --autopkgtest-opts="-- unshare --tarball $bases/$release-base.tar.gz"
    sed -n '/^Running lintian\.\.\./,/Lintian run was successful\./p' "$out/sbuild.log"
    autopkgtest_passed "$out/sbuild.log"
    packages_checked "$out"
    cp "$bases/$release-base.tar.gz" "$out/base.tar.gz"
    cp packaging/in-system/release-tools.sh packaging/in-system/dev-rbind-mount.sh packaging/in-system/dev-lazy-umount.sh "$out/"
    system run "$bases/$release-tools.tar" "$out" RELEASE="$release" \
        README_TESTS="$readme_tests" TOLERATED="${tolerated[$release]:-}" \
        USCAN_FORMAT5="$([[ $uscan_format5 == *" $release "* ]] && echo yes || echo no)" bash /share/release-tools.sh
    rm "$out/base.tar.gz"
    passed "$out" "built with sbuild, lintian and autopkgtest, and checked with $release's tools"
}

# autopkgtest_passed LOG: sbuild's autopkgtest, in its LOG, passed cli and
# strace, neither skipped (sbuild takes a skip for a pass), and the strace
# test's own last line says that it ran the program under strace.
autopkgtest_passed() {
    local log=$1 test strace_output
    # Its summary: a line a test, to the end of sbuild's autopkgtest section.
    sed -n '/: @\+ summary$/,/Autopkgtest run was successful\./p' "$log"
    for test in cli strace; do
        grep -qE "^$test +PASS" "$log" || { echo "check: autopkgtest did not pass $test"; return 1; }
    done
    strace_output=$(awk '/: test strace: \[-+$/ { p = 1; next } p && /^autopkgtest \[[0-9:]+\]: test strace: / { p = 0 } p' "$log")
    grep -qx 'all checks passed under strace' <<<"$strace_output" ||
        { echo "check: autopkgtest's strace test did not say: all checks passed under strace"; return 1; }
}

# packages_checked OUT: the build's .changes lists the program's package
# and its -dbgsym package; and the packaged program is linked dynamically,
# the C++ runtime shared, as Debian wants it whatever the build asked for
# (the link test in the build checks the link the build asked for).
packages_checked() {
    local out=$1 changes listed deb
    changes=$(find "$out" -maxdepth 1 -name 'mancala-board_*.changes')
    [ "$(wc -w <<<"$changes")" -eq 1 ] || { echo "check: the build made not one .changes: ${changes:-none}"; return 1; }
    listed=$(bash packaging/changes-files.sh "$changes" 'mancala-board_.*\.deb' 'mancala-board-dbgsym_.*\.deb')
    awk '{ print "listed: " $0 }' <<<"$listed"
    deb=$(find "$out" -maxdepth 1 -name 'mancala-board_*.deb')
    dpkg-deb -x "$deb" "$out/unpacked"
    sh "$clone/tests/link_test.sh" "$out/unpacked/usr/games/mancala-board" dynamic
    rm -r "$out/unpacked"
    echo "the packaged program is linked dynamically, the C++ runtime shared; the -dbgsym package is built"
}

# nocheck_job RELEASE OUT: the binary package built with the nocheck
# profile alone (DEB_BUILD_OPTIONS without nocheck, so that debian/rules
# must read the profile), whose build system has only the build
# dependencies that profile asks for: none of the test tools, the build
# dependencies marked <!nocheck>, unless another package there depends on
# it (groff-base comes with debhelper, by man-db); and no test may run.
nocheck_job() {
    local release=$1 out=$2
    echo "== $release: sbuild, with the nocheck profile alone"
    # The packages in the build system that depend on each test tool.
    DEB_BUILD_OPTIONS=$jobs sbuilt "$release" "$out" --arch-any --no-arch-all --profiles=nocheck --no-run-lintian \
        --finished-build-commands="apt-cache rdepends --installed --no-recommends --no-suggests --no-enhances --no-conflicts --no-breaks --no-replaces $nocheck_tools"
    local options
    options=$(sed -n 's/^DEB_BUILD_OPTIONS=//p' "$out/sbuild.log")
    [[ -n $options && " $options " != *" nocheck "* ]] ||
        { echo "check: the nocheck build's DEB_BUILD_OPTIONS are not the jobs alone: ${options:-not in the log}"; return 1; }
    local installed filtered
    installed=$(sed -n 's/^Package versions: //p' "$out/sbuild.log")
    [ -n "$installed" ] || { echo "check: sbuild's log lists no package versions"; return 1; }
    filtered=$(sed -n 's/^Filtered Build-Depends\(-Arch\)\?: //p' "$out/sbuild.log")
    [ -n "$filtered" ] || { echo "check: sbuild's log shows no Filtered Build-Depends"; return 1; }
    local tool why
    filtered=$(tr ',' '\n' <<<"$filtered" | awk '{ print $1 }')
    for tool in $nocheck_tools; do
        if grep -qxF "$tool" <<<"$filtered"; then
            echo "check: $tool, a test tool, is a build dependency of the nocheck build"
            return 1
        fi
        if [[ " $installed " == *" ${tool}_"* ]]; then
            # apt-cache's lines for this tool: its name, "Reverse Depends:",
            # then its installed reverse dependencies, indented.
            why=$(awk -v tool="$tool" '/^[^ ]/ && $0 != "Reverse Depends:" { p = ($0 == tool) } p && /^ / { sub(/^ +\|?/, ""); print }' "$out/sbuild.log" |
                grep -v '^sbuild-build-depends-' | sort -u | tr '\n' ' ') || true
            [ -n "$why" ] || { echo "check: $tool, a test tool, is installed for a nocheck build, and nothing there depends on it"; return 1; }
            echo "$tool is installed for a nocheck build, since these depend on it: $why"
        fi
    done
    if grep -nE 'tests passed|Test +#' "$out/sbuild.log"; then
        echo "check: a test ran in the nocheck build"
        return 1
    fi
    passed "$out" "built with the nocheck profile alone, without the test tools ($nocheck_tools), and no test ran"
}

# arch_any_job RELEASE OUT: the architecture-dependent packages only, as
# dpkg-buildpackage -B builds them: its .changes lists no source package.
arch_any_job() {
    local release=$1 out=$2
    echo "== $release: sbuild -B, the architecture-dependent packages only"
    sbuilt "$release" "$out" --arch-any --no-arch-all --no-run-lintian
    local changes files
    changes=$(find "$out" -maxdepth 1 -name 'mancala-board_*.changes')
    [ "$(wc -w <<<"$changes")" -eq 1 ] || { echo "check: the -B build made not one .changes: ${changes:-none}"; return 1; }
    files=$(bash packaging/changes-files.sh "$changes")
    awk '{ print "listed: " $0 }' <<<"$files"
    grep -q '_[a-z0-9]*\.deb$' <<<"$files" || { echo "check: the -B build's .changes lists no package"; return 1; }
    if grep -E '\.(dsc|orig\.tar\..*|debian\.tar\..*)$' <<<"$files" ||
        grep -E '^Architecture: (.* )?source( |$)' "$changes"; then
        echo "check: the -B build made a source package"
        return 1
    fi
    passed "$out" "built the architecture-dependent packages alone"
}

# twice_job RELEASE OUT: the source and binary packages built twice in a
# row in one tree, in a system of RELEASE's buildds: the clean target must
# restore the tree, or the second build's source package fails.
# names_job RELEASE OUT: none of the package's names is a package of
# RELEASE, binary or source, in a fresh minimal system of it.
names_job() {
    local release=$1 out=$2
    echo "== $release: the package's names, free"
    cp packaging/in-system/names-free.sh "$out/"
    system run "$bases/$release-base.tar.gz" "$out" RELEASE="$release" NAMES="$package_names" bash /share/names-free.sh
    passed "$out" "no package of $release has the package's names: $package_names"
}

twice_job() {
    local release=$1 out=$2
    echo "== $release: built twice in a row in one tree"
    cp "$(dirname "$dsc")"/mancala-board_* "$out/"
    cp packaging/in-system/twice.sh "$out/"
    system run "$bases/$release-buildd.tar" "$out" DEB_BUILD_OPTIONS="$jobs" bash /share/twice.sh
    passed "$out" "built twice in a row in one tree"
}

# readme_job RELEASE OUT: in a fresh system, the README's prerequisites
# line, its build-and-run and test commands, then its commands that make
# and install the .deb, literally (as root, so without sudo); the program
# run by a user; then the source and binary packages, built in the
# checkout the README's commands left holding build/: the .dsc and both
# .debs newer than that build's start, and listed in its .changes.
readme_job() {
    local release=$1 out=$2
    echo "== $release: the README's commands in a fresh system"
    cp "$scratch/checkout.tar" "$pkg/mancala-board_$version.orig.tar.gz" .ci/follow-readme.sh packaging/in-system/after-readme.sh \
        packaging/changes-files.sh "$out/"
    system run "$bases/$release-base.tar.gz" "$out" DEB_BUILD_OPTIONS="$jobs" VERSION="$debian_version" \
        bash /share/follow-readme.sh prerequisites build-and-run tests packages -- bash /share/after-readme.sh
    passed "$out" "the README's commands, and the source and binary packages from the checkout they left"
}

# cross_arm64_job RELEASE OUT: the binary package cross-built for arm64, as
# Debian's pipeline does it, with both the nocheck option and the profile.
cross_arm64_job() {
    local release=$1 out=$2
    echo "== $release: sbuild, cross-built for arm64"
    DEB_BUILD_OPTIONS="nocheck $jobs" sbuilt "$release" "$out" --host=arm64 --profiles=cross,nocheck \
        --arch-any --no-arch-all --no-run-lintian
    compgen -G "$out/mancala-board_*_arm64.deb" >/dev/null || { echo "check: no arm64 package"; return 1; }
    passed "$out" "cross-built for arm64: $(cd "$out" && ls mancala-board_*_arm64.deb)"
}

# i386_job RELEASE OUT: the binary packages built for i386, in an i386
# build system, with their tests.
i386_job() {
    local release=$1 out=$2
    echo "== $release: sbuild for i386"
    sbuilt "$release-i386" "$out" --arch=i386 --arch-any --no-arch-all --no-run-lintian
    compgen -G "$out/mancala-board_*_i386.deb" >/dev/null || { echo "check: no i386 package"; return 1; }
    grep -E '^100% tests passed' "$out/sbuild.log" || { echo "check: the i386 build did not pass its tests"; return 1; }
    passed "$out" "built for i386, and passed its tests: $(cd "$out" && ls mancala-board_*_i386.deb)"
}

# reprotest_job RELEASE OUT: reprotest, in a system of RELEASE's buildds,
# user and group not varied (see HACKING.md). Its time variation is given
# a date: by itself, reprotest dates the source by the newest file under
# it, of which a .dsc has none, so it takes the source for decades old and
# then leaves the clock alone, and both builds run on the same day. Its log
# (--verbosity 1) must show the second build under faketime.
reprotest_job() {
    local release=$1 out=$2
    echo "== $release: reprotest"
    # disorderfs is a FUSE file system, mounted by root of the system's
    # user namespace, which is this user: only root can open /dev/fuse to
    # it (Debian's udev makes it 666).
    if [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
        echo "check: reprotest's disorderfs needs /dev/fuse, which $(id -un) cannot open ($(stat -c %A /dev/fuse 2>/dev/null || echo missing)): as root, chmod 666 /dev/fuse, as Debian's udev has it"
        return 1
    fi
    cp "$(dirname "$dsc")"/mancala-board_* "$out/"
    cp packaging/in-system/reprotest.sh "$out/"
    system run "$bases/$release-buildd.tar" "$out" bash /share/reprotest.sh
    passed "$out" "reprotest: reproducible, the second build 398 days ahead"
}

# The README's package commands, which the README job follows, build one.
package_commands=$(bash .ci/readme.sh packages)
grep -q 'dpkg-buildpackage' <<<"$package_commands" ||
    { echo "check: README.md's Packages section shows no dpkg-buildpackage" >&2; exit 1; }
# The program's tests that README.md's Test section lists, which the package
# build must pass.
# shellcheck disable=SC2016 # the backquotes are README.md's, not a command
readme_tests=$(awk '/^## / { p = ($0 == "## Test") } p' "$clone/README.md" |
    sed -n 's/^- `\(mancala-board\.[a-z0-9_]*\)`.*/\1/p' | tr '\n' ' ')
[ -n "$readme_tests" ] || { echo "check: README.md's Test section lists no mancala-board test" >&2; exit 1; }
# The test tools, as the program's tests name them, not as debian/control
# marks them, which is what the nocheck job checks: the Debian package of
# each tool a test script needs (need TOOL PACKAGE, or "(Debian: PACKAGE)"
# in its skip), and GoogleTest's, which tests/CMakeLists.txt names.
nocheck_tools=$(
    sed -n 's/^ *need [^ ]* \([a-z0-9][a-z0-9.+-]*\)$/\1/p; s/.*(Debian: \([a-z0-9][a-z0-9.+-]*\)).*/\1/p' "$clone"/tests/*.sh
    sed -n 's/.*apt-get install \([a-z0-9][a-z0-9.+-]*\).*/\1/p' "$clone/tests/CMakeLists.txt"
)
nocheck_tools=$(sort -u <<<"$nocheck_tools" | tr '\n' ' ')
nocheck_tools=${nocheck_tools% }
[[ " $nocheck_tools " == *" libgtest-dev "* ]] || { echo "check: the program's tests name no tools: $nocheck_tools" >&2; exit 1; }
# The package's names: the source package's and each binary package's.
package_names=$(sed -n 's/^\(Source\|Package\): *//p' "$clone/debian/control" | sort -u | tr '\n' ' ')
package_names=${package_names% }
# A checkout as a user has it, debian/ and .git included (git archive
# would leave them out), for the README jobs.
bash "$clone/.ci/system.sh" checkout "$scratch/checkout.tar"

# base_for NAME: the base systems the job NAME needs: its release's
# buildds' (sbuild's, and the builds made by hand), a minimal one
# (piuparts', autopkgtest's and the README's), one with the release's
# tools, or unstable's i386 buildds'.
base_for() {
    local release=${1%%-*}
    case ${1#*-} in
        build) echo "$release-buildd $release-base $release-tools" ;;
        nocheck | arch-any | twice | cross-arm64 | reprotest) echo "$release-buildd" ;;
        readme | names) echo "$release-base" ;;
        i386) echo "$release-i386-buildd" ;;
        *) echo "check: no base system known for $1" >&2; return 1 ;;
    esac
}
# make_base NAME: that base system, in $bases.
make_base() {
    local release=${1%%-*}
    case ${1#*-} in
        # apt-utils for its solver: sbuild would otherwise give a
        # cross-build this machine's, which may not run there.
        buildd) system make "$bases/$1.tar" "$release" --variant=buildd --include=apt-utils ;;
        i386-buildd) system make "$bases/$1.tar" "$release" --arch=i386 --variant=buildd --include=apt-utils ;;
        base) system make "$bases/$1.tar.gz" "$release" --variant=minbase --skip=cleanup/apt/lists ;;
        tools) system make "$bases/$1.tar" "$release" --variant=minbase \
            --include=piuparts,blhc,devscripts,libwww-perl,lintian ;;
    esac
}

# Made and entered in user namespaces (.ci/system.sh), which map the
# subordinate IDs that root gives this user.
cannot=$(bash .ci/system.sh able) || true
if [ -n "$cannot" ]; then
    [ "${CI:-}" != true ] || { echo "check: FAILED: no fresh system can be made: $cannot" >&2; exit 1; }
    skipped "the package built, checked and installed in fresh systems" "$cannot"
elif [ ${#selected[@]} -gt 0 ]; then
    # The base systems the jobs need, each made once.
    bases=$scratch/bases
    mkdir "$bases"
    needed=$(for name in "${selected[@]}"; do base_for "$name"; done | tr ' ' '\n' | awk '!seen[$0]++')
    for base in $needed; do
        job_start "$base-base" "$scratch/$base-base.log" make_base "$base"
    done
    if jobs_wait; then
        for name in "${selected[@]}"; do
            mkdir "$scratch/$name"
            job=${name#*-}
            job_start "$name" "$scratch/$name.log" "${job//-/_}_job" "${name%%-*}" "$scratch/$name"
        done
        jobs_wait || true
    fi
fi

# The verdict, from what ran (jobs.sh's job_outcome): each expected job
# passed when it was started, ended well, and reported itself; a base
# system not made fails it too.
failed=() problems=() passed_jobs=()
# shellcheck disable=SC2154 # job_names is jobs.sh's, in the order started
for name in "${job_names[@]}"; do
    [ "${job_outcome[$name]:-}" = passed ] || failed+=("$name")
done
# A tolerance is a difference between releases: a tag that every other
# release checked here raises as well is the package's fault, not one
# release's lintian asking what another's tools forbid.
for release in "${releases[@]}"; do
    if [ ! -f "$scratch/$release-build/lintian-raised" ] || [ -z "${tolerated[$release]:-}" ]; then continue; fi
    others=()
    for other in "${releases[@]}"; do
        [ "$other" = "$release" ] || [ ! -f "$scratch/$other-build/lintian-raised" ] || others+=("$other")
    done
    if [ ${#others[@]} -eq 0 ]; then
        echo "check: note: $release's lintian tolerances not compared with another release's: none was checked in this run"
        continue
    fi
    for tag in ${tolerated[$release]}; do
        everywhere=yes
        for other in "${others[@]}"; do
            grep -qxF "$tag" "$scratch/$other-build/lintian-raised" || everywhere=no
        done
        [ "$everywhere" = no ] ||
            problems+=("lintian's $tag is tolerated on $release, but the lintian of ${others[*]} raises it too: the package's fault, not a difference between releases")
    done
done
for name in "${selected[@]}"; do
    if [[ " ${failed[*]} " == *" $name "* ]]; then
        continue
    elif [ -z "${job_outcome[$name]:-}" ]; then
        [ -z "$cannot" ] || continue
        problems+=("$name expected, not run")
    elif [ ! -f "$scratch/$name/passed" ]; then
        problems+=("$name ended without reporting that it passed")
    else
        passed_jobs+=("$name")
    fi
done
checked=()
for release in "${releases[@]}"; do
    all=yes
    for name in "${expected[@]}"; do
        [ "${name%%-*}" != "$release" ] || [[ " ${passed_jobs[*]} " == *" $name "* ]] || all=no
    done
    [ "$all" = no ] || checked+=("$release")
done
echo "check: releases checked: ${checked[*]:-none}"
failures=("${failed[@]}" "${problems[@]}")
if [ ${#failures[@]} -gt 0 ]; then
    joined=$(printf '%s; ' "${failures[@]}")
    echo "check: FAILED: ${joined%; }" >&2
    exit 1
fi
# The jobs that passed, by release, in order.
summary=$(printf '%s\n' "${passed_jobs[@]}" | awk -F- '
    { r = $1; sub(/^[^-]*-/, ""); if (!(r in jobs)) order[++n] = r; jobs[r] = jobs[r] " " $0 }
    END { for (i = 1; i <= n; i++) printf "%s%s:%s", (i > 1 ? "; " : ""), order[i], jobs[order[i]] }')
if [ ${#unmade[@]} -gt 0 ]; then
    joined=$(printf '%s; ' "${unmade[@]}")
    echo "check: release check NOT passed; passed: ${summary:-nothing}; skipped: ${joined%; }"
    exit 1
fi
echo "check: release check passed: $summary"
