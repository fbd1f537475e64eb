#!/usr/bin/env bash
# The package for the release an upload targets, checked by Debian's own tools,
# whose exit status is the verdict: mmdebstrap makes the systems, sbuild builds
# in them, GNU parallel side by side.
# Usage: packaging/check.sh [--source]   (--source: up to the source package)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
git=(git -c safe.directory="$PWD")
[ -z "$("${git[@]}" status --porcelain --untracked-files=no)" ] ||
    { echo "check: tracked files have uncommitted changes; commit them first" >&2; exit 1; }
# An orig tarball's name stands for its bytes for good: past the release's
# tag vVERSION, a commit still at VERSION would make other bytes of that name.
upstream=$(dpkg-parsechangelog -S Version) upstream=${upstream%-*}
released=$("${git[@]}" rev-parse -q --verify "refs/tags/v$upstream^{commit}") || true
[ -z "$released" ] || [ "$released" = "$("${git[@]}" rev-parse HEAD)" ] || ! "${git[@]}" merge-base --is-ancestor "$released" HEAD ||
    { echo "check: this commit is past the release v$upstream and still at version $upstream: a change after a release is the next version's (HACKING.md, Releases)" >&2; exit 1; }
# Every tool's scratch files go in here, in /var/tmp, as open as /tmp: sbuild's
# subordinate user cannot pass through a private TMPDIR. Stopped, the check
# waits for the tools to clean up first.
scratch=$(mktemp -d /var/tmp/mancala-board-check.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM
chmod 1777 "$scratch"
export TMPDIR=$scratch SBUILD_CONFIG=$PWD/packaging/sbuild.conf
# call NAME COMMAND...: one call more for side_by_side, which runs them all at
# once, each output line headed by NAME, and ends with each failed one's last
# lines. It stops them with INT as root, on which piuparts unmounts its system,
# else TERM, on which mmdebstrap and sbuild clean up.
names=() calls=() stop=TERM
[ "$(id -u)" -ne 0 ] || stop=INT
call() { names+=("$1"); calls+=("$(printf '%q ' "${@:2}")"); }
side_by_side() {
    local seq status=0
    parallel --jobs 0 --termseq "$stop,600000,KILL,25" --joblog "$scratch/jobs" --tagstring '{1}' eval '{2}' \
        ::: "${names[@]}" :::+ "${calls[@]}" 2>&1 | (trap "" HUP INT TERM && exec tee "$scratch/log") || status=$?
    while read -r seq; do
        printf 'check: %s failed; its last lines:\n' "${names[seq - 1]}"
        sed -n "s/^${names[seq - 1]}\t//p" "$scratch/log" | tail -n 38
    done < <(awk -F'\t' 'NR > 1 && ($7 != 0 || $8 != 0) { print $1 }' "$scratch/jobs")
    names=() calls=()
    return "$status"
}

# The source package as Salsa CI's build job extracts it: the runner's checkout one
# commit deep (its GIT_DEPTH), then gbp pull, gbp setup-gitattributes, gbp
# export-orig (the orig tarball) and gbp buildpackage's export, in one folder.
clone=$scratch/mancala-board salsa=$scratch/salsa
bash .ci/run --checkout 1 "$clone"
mkdir "$salsa"
(cd "$clone" && gbp pull --ignore-branch --pristine-tar --track-missing &&
    { [ ! -r .gitattributes ] || gbp setup-gitattributes; } &&
    gbp export-orig --tarball-dir="$salsa" &&
    gbp buildpackage --git-ignore-branch --git-ignore-new --git-no-create-orig --git-export-dir="$salsa" \
        --no-check-builddeps --git-builder=/bin/true --git-no-pbuilder --git-no-hooks --git-no-purge) \
    >"$scratch/salsa.log" 2>&1 || { cat "$scratch/salsa.log"; echo "check: Salsa CI's steps failed" >&2; exit 1; }
(cd "$clone" && cmake --workflow --preset dist >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$clone/build/dist/CMakeCache.txt")
tarball=$clone/build/dist/mancala-board-$version.tar.gz
orig=$salsa/mancala-board_$version.orig.tar.gz
# The dist tarball holds every tracked file, and is the orig tarball.
diff <("${git[@]}" -C "$clone" ls-files | sed "s|^|mancala-board-$version/|" | LC_ALL=C sort) \
    <(tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort)
cmp "$tarball" "$orig"

# Made, as in a checkout, beside the build trees that debian/source/options leaves out.
(cd "$salsa/mancala-board-$version" && mkdir -p build/dev && echo "# a cache" >build/dev/CMakeCache.txt && dpkg-source --build .)
dsc=$(echo "$salsa"/mancala-board_*.dsc)
[ "${1:-}" != --source ] || exit 0

# A mirror's snapshot serves every suite's Release files past their Valid-Until date.
mmdebstrap=(mmdebstrap --mode=unshare --quiet --aptopt='Acquire::Check-Valid-Until "false"')
# Between uploads the entry is UNRELEASED: the build is for the release that
# dch --release will give it, the last upload's: lintian's tags for it are let pass.
dist=$(dpkg-parsechangelog -S Distribution) unreleased=()
[ "$dist" != UNRELEASED ] || { dist=$(dpkg-parsechangelog --offset 1 --count 1 -S Distribution)
    unreleased=(--suppress-tags "unreleased-changes,changelog-distribution-does-not-match-changes-file"); }
# apt-utils for its resolver: sbuild would otherwise give a cross-build this machine's.
# No /dev entries, which sbuild makes anew: mmdebstrap writes them ahead of tar's records,
# whose end sbuild's unpacking tar then need not read, and sbuild aborts on the broken pipe.
call amd64 "${mmdebstrap[@]}" --variant=buildd --include=apt-utils --skip=output/dev "$dist" "$scratch/amd64.tar"
call i386 "${mmdebstrap[@]}" --variant=buildd --architectures=i386 --skip=output/dev "$dist" "$scratch/i386.tar"
# autopkgtest's and piuparts' systems, apt's lists kept for their installs.
call minbase "${mmdebstrap[@]}" --variant=minbase --skip=cleanup/apt/lists "$dist" "$scratch/minbase.tar.gz"
side_by_side

# sbuilt NAME TARBALL OPTION...: sbuild's build, in a system unpacked from TARBALL.
sbuilt() {
    mkdir "$scratch/$1"
    call "$1" env DEB_BUILD_OPTIONS="${nocheck:-}parallel=$(nproc)" sbuild --verbose --chroot-mode=unshare --dist="$dist" \
        --chroot="$2" --build-dir="$scratch/$1" "${@:3}" "$dsc"
}
# piuparts, as root; debconf leaves its scratch folder when apt first preconfigures.
piuparts=(--no-run-piuparts)
[ "$(id -u)" -ne 0 ] || piuparts=(--run-piuparts
    --piuparts-opts="--basetgz=$scratch/minbase.tar.gz --distribution=$dist --ignore=/var/cache/debconf/tmp.ci/")
# The build lists the tests it registered (ctest -N), which its log must
# show passed. sbuild drops TMPDIR: autopkgtest is given its output folder.
sbuilt build "$scratch/amd64.tar" --source --arch-all --arch-any \
    --run-lintian --lintian-opts="--fail-on error,warning ${unreleased[*]}" \
    --run-autopkgtest --autopkgtest-opts="--output-dir=$scratch/autopkgtest -- unshare --tarball $scratch/minbase.tar.gz" "${piuparts[@]}" \
    --finished-build-commands="ctest -N --test-dir %SBUILD_PKGBUILD_DIR/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
bare=(--no-run-lintian --no-run-autopkgtest --no-run-piuparts --arch-any --no-arch-all)
sbuilt nocheck "$scratch/amd64.tar" --profiles=nocheck "${bare[@]}"
sbuilt i386 "$scratch/i386.tar" --arch=i386 "${bare[@]}"
nocheck="nocheck " sbuilt cross-arm64 "$scratch/amd64.tar" --host=arm64 --profiles=cross,nocheck "${bare[@]}"
# faketime names its semaphore in the host's /dev/shm by its PID, which each system
# numbers alike: its PIDs start at a number drawn at random. reprotest takes its user
# from USER and LOGNAME, root's. There the release's uscan reads debian/watch.
call reprotest "${mmdebstrap[@]}" --variant=buildd --include=reprotest,faketime,devscripts "$dist" /dev/null \
    --customize-hook="copy-in $dsc ${dsc%.dsc}.debian.tar.xz $orig /root" \
    --customize-hook="chroot \"\$1\" sh -c 'cd /root && dpkg-source -x -q ${dsc##*/} src && cd src && { uscan --no-conf --report-status >../uscan.log 2>&1; [ \$? -le 1 ]; } && grep \"Untrackable project:\" ../uscan.log || { cat ../uscan.log; exit 1; }'" \
    --customize-hook="chroot \"\$1\" apt-get build-dep -y -qq /root/${dsc##*/}" \
    --customize-hook="chroot \"\$1\" sh -c 'shuf -i 1000-30000 -n 1 >/proc/sys/kernel/ns_last_pid'" \
    --customize-hook="chroot \"\$1\" env -C /root USER=root LOGNAME=root reprotest --vary=-user_group,-fileordering,-domain_host,time.faketimes=+398days ${dsc##*/} -- null"
side_by_side

log=$(echo "$scratch"/build/mancala-board_*_amd64.build)
# blhc: the flags of every compile and link line; hardening-check: the program, whose
# stack protector blhc 0.13 misses on a C++ line (no Debian program has CET notes).
blhc --all "$log"
dpkg-deb -x "$scratch"/build/mancala-board_*_amd64.deb "$scratch/unpacked"
# Branch protection (BTI, PAC) is AArch64's: Debian 13's hardening-check
# asks it of this amd64 program too, Debian 12's knows no such check.
# shellcheck disable=SC2046 # the option, where it is known
hardening-check --nocfprotection $(hardening-check --help 2>&1 | grep -o -e --nobranchprotection) "$scratch/unpacked/usr/games/mancala-board"
# autopkgtest passed (sbuild takes a skip for a pass), piuparts as root, and every test.
passes=("files +PASS" "cli +PASS" "strace +PASS")
[ "$(id -u)" -ne 0 ] || passes+=("Piuparts: pass")
for pass in "${passes[@]}"; do
    grep -m 1 -E "^$pass" "$log" || { echo "check: the build's log does not say: $pass" >&2; exit 1; }
done
registered=$(sed -n 's/^Total Tests: //p' "$log")
grep -x "100% tests passed, 0 tests failed out of ${registered:?ctest -N printed no total}" "$log" ||
    { echo "check: the build did not pass all $registered tests it registered" >&2; exit 1; }
! grep -nE '^The following tests did not run|^[0-9]+: skipped: ' "$log" || { echo "check: a test of the build did not run, or skipped a check" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "skipped: piuparts, which needs root"; exit 77; }
