#!/usr/bin/env bash
# The architectures besides amd64 that the README says CI checks on Debian
# 13 (.ci/readme.sh architectures), each in a fresh minimal Debian 13
# system of its own (under qemu-user where the processor differs), side by
# side, one job each (.ci/jobs.sh), made with the packages of the README's
# prerequisites line. In each, as root in a clean environment
# (.ci/follow-readme.sh): the README's build-and-run command and its test
# command. (The release check builds the package for i386 and
# cross-builds it for arm64.) Under emulation strace cannot trace, so the
# checks made under it are the one skip allowed; the log names every skip,
# for each architecture, and any other fails the architecture.
# Usage: .ci/architectures.sh [ARCH...]
#        (default: those the README names, .ci/readme.sh architectures)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
arches=("$@")
if [ ${#arches[@]} -eq 0 ]; then
    readme_arches=$(bash .ci/readme.sh architectures)
    read -ra arches <<<"$readme_arches"
fi

# What the gate cannot check here it skips by the tests' one rule: skip
# REASON says "skipped: REASON" and exits 77, or, with CI=true, where
# nothing may skip, says "FAIL: REASON" and exits 1.
# shellcheck source=tests/lib.sh
. tests/lib.sh
# The fresh systems, as root or as another user, need a subordinate ID
# range (.ci/system.sh).
why=$(bash .ci/system.sh able) || skip "$why"

# Emulators: qemu-user registered for each processor this one cannot run.
# What that needs is the emulator's entry, or binfmt_misc's register file
# to make it: in a PID namespace with its own /proc, binfmt_misc's folder
# can look like a mount point and hold neither. Only root registers them.
binfmt=/proc/sys/fs/binfmt_misc
for emulator in /usr/lib/binfmt.d/qemu-aarch64.conf /usr/lib/binfmt.d/qemu-arm.conf /usr/lib/binfmt.d/qemu-riscv64.conf; do
    [ -f "$emulator" ] || skip "$emulator is missing (Debian: qemu-user-static)"
    name=$(basename "$emulator" .conf)
    [ -e "$binfmt/$name" ] || [ "$(id -u)" -eq 0 ] ||
        skip "$name is not registered with binfmt_misc, which only root can do (as root: bash .ci/architectures.sh, which registers it, or systemctl restart systemd-binfmt)"
    if [ ! -e "$binfmt/$name" ] && [ ! -e "$binfmt/register" ]; then
        mount -t binfmt_misc binfmt_misc "$binfmt" ||
            skip "$name is not registered, and binfmt_misc, which would register it, cannot be mounted on $binfmt"
    fi
    [ ! -e "$binfmt/$name" ] || continue
    [ -w "$binfmt/register" ] ||
        skip "$name is not registered, and $binfmt/register, which would register it, is missing or not writable"
    cat "$emulator" >"$binfmt/register" || skip "$name cannot be registered with binfmt_misc ($binfmt/register)"
done
runnable=$(arch-test)
native=$(arch-test -n)
for arch in "${arches[@]}"; do
    grep -qx "$arch" <<<"$runnable" || skip "this machine cannot run $arch programs (arch-test: $(tr '\n' ' ' <<<"$runnable"))"
done

scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/mancala-board-arches-XXXXXX") ||
    { echo "architectures: cannot make a scratch folder in ${TMPDIR:-/var/tmp}" >&2; exit 1; }
# One job of the one runner for each architecture.
# shellcheck source=.ci/jobs.sh
. .ci/jobs.sh
cleanup() {
    # A second signal must not cut the clean-up short.
    trap '' HUP INT TERM
    jobs_stop
    rm -rf --one-file-system "$scratch"
    if [ -e "$scratch" ]; then
        echo "architectures: $scratch is not all gone" >&2
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# The checkout, debian/ included, and the script each system runs.
bash .ci/system.sh checkout "$scratch/checkout.tar"
cp .ci/follow-readme.sh "$scratch/"
# What each architecture's log says was skipped: a check's own word, and
# CTest's.
skips='skipped: |\*\*\*Skipped'

# The README's prerequisites, installed as the system is made: apt and its
# solver then run natively, where in the system they would run emulated
# for the longest step of the gate. mmdebstrap fails on any package
# that the architecture lacks.
prerequisites=$(bash .ci/readme.sh prerequisite-packages)

# check_arch ARCH: the whole run for one architecture, in a fresh system
# (.ci/system.sh), with as many build jobs as this process may use
# processors: there, the README's build-and-run and test commands
# (follow-readme.sh). The tests' timeout (MANCALA_BOARD_TEST_TIMEOUT, in
# seconds) is meant for a native run, and emulated on two cores a test
# takes many times as long: the build tree is configured with a longer one
# first, and the README's commands then reuse its cache.
check_arch() {
    local arch=$1 skip_ok="" cpu=()
    # strace cannot trace under qemu-user: there, and only there, its
    # test may skip.
    grep -qx "$arch" <<<"$native" || skip_ok=strace
    # qemu's default arm64 processor emulates pointer authentication,
    # slowly: making the system took 60 % longer with it. The Cortex-A72 is
    # ARMv8.0-A, Debian's arm64 baseline.
    [ "$arch" != arm64 ] || cpu=(QEMU_CPU=cortex-a72)
    local share=$scratch/$arch
    mkdir "$share"
    ln "$scratch/checkout.tar" "$scratch/follow-readme.sh" "$share/"
    local start=$SECONDS
    env "${cpu[@]}" bash .ci/system.sh make "$share/system.tar" trixie --arch="$arch" --variant=minbase \
        --include="${prerequisites// /,}"
    echo "== $arch: the fresh system, with the README's prerequisites: $((SECONDS - start)) s"
    bash .ci/system.sh run "$share/system.tar" "$share" "${cpu[@]}" CI=true MANCALA_BOARD_SKIP_OK="$skip_ok" \
        CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" CONFIGURE=-DMANCALA_BOARD_TEST_TIMEOUT=1800 \
        bash /share/follow-readme.sh build-and-run tests
}

for arch in "${arches[@]}"; do
    job_start "$arch" "$scratch/$arch.log" check_arch "$arch"
done
failed=()
for arch in "${arches[@]}"; do
    echo
    echo "architectures: ---- $arch ----"
    job_wait "$arch" || failed+=("$arch")
done

echo
echo "architectures: summary"
for arch in "${arches[@]}"; do
    log=$scratch/$arch.log
    echo "$arch: ${job_outcome[$arch]}; $(grep -m 1 'the default build links as' "$log" | sed 's/.*links as: /default link: /')"
    grep -hE "^== ($arch|the README): .*: [0-9]+ s\$" "$log" | sed -E "s/^== ($arch|the README): /  /" || true
    # Under emulation the checks under strace are the only skip allowed.
    grep -E "$skips" "$log" | sed -E 's/^[0-9]+: //; s/^skipped: //' | sort -u | sed 's/^/  skipped: /' || echo "  skipped: nothing"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "architectures: FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "architectures: passed: ${arches[*]}"
