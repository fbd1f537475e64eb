#!/usr/bin/env bash
# The other architectures Debian 13 releases that can be had here, each in a
# fresh minimal Debian 13 system of its own (under qemu-user where the
# processor differs), side by side. In each, as root in a clean environment:
# the README's prerequisites line (sudo dropped), its build-and-run command
# and its test command; then the Debian package built with its tests. Then
# Debian 13's lintian, in one fresh native system, on every architecture's
# package (lintian reads any architecture's files, and is slow emulated). Under emulation strace cannot trace, so the checks made
# under it are the one skip allowed; the log names every skip, for each
# architecture, and any other fails the architecture.
# Usage: .ci/architectures.sh [ARCH...]    (default: i386 arm64 armhf riscv64)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i386 arm64 armhf riscv64)

# cannot REASON: the gate cannot run here; in CI that fails it, elsewhere it
# is skipped.
cannot() {
    if [ "${CI:-}" = true ]; then
        echo "architectures: FAILED: $1" >&2
        exit 1
    fi
    echo "architectures: skipped: $1"
    exit 0
}
[ "$(id -u)" -eq 0 ] || cannot "the fresh systems need root"

# Emulators: binfmt_misc mounted, and qemu-user registered for each
# processor this one cannot run.
if ! mountpoint -q /proc/sys/fs/binfmt_misc; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
        cannot "binfmt_misc cannot be mounted, so no emulator can be registered"
fi
for emulator in /usr/lib/binfmt.d/qemu-aarch64.conf /usr/lib/binfmt.d/qemu-arm.conf /usr/lib/binfmt.d/qemu-riscv64.conf; do
    [ -f "$emulator" ] || cannot "$emulator is missing (Debian: qemu-user-static)"
    name=$(basename "$emulator" .conf)
    if [ ! -e "/proc/sys/fs/binfmt_misc/$name" ]; then
        cat "$emulator" >/proc/sys/fs/binfmt_misc/register || cannot "$name cannot be registered with binfmt_misc"
    fi
done
runnable=$(arch-test)
native=$(arch-test -n)
for arch in "${arches[@]}"; do
    grep -qx "$arch" <<<"$runnable" || cannot "this machine cannot run $arch programs (arch-test: $(tr '\n' ' ' <<<"$runnable"))"
done

scratch=$(mktemp -d "/var/tmp/mancala-board-arches-$$-XXXXXX") || { echo "architectures: cannot make a folder in /var/tmp" >&2; exit 1; }
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf --one-file-system "$scratch"
    if [ -e "$scratch" ] || findmnt -rn -o TARGET | grep -qF "$scratch"; then
        echo "architectures: $scratch is not all gone" >&2
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
export TMPDIR=$scratch

# The checkout, debian/ included, and the script each system runs.
tar -C . --exclude='./build*' --exclude='./.git' -cf "$scratch/checkout.tar" .
cat >"$scratch/in-system.sh" <<'SCRIPT'
set -euo pipefail
cd /root/mancala-board
prerequisites=$(bash .ci/readme.sh prerequisites)
build_and_run=$(bash .ci/readme.sh build-and-run)
tests=$(bash .ci/readme.sh tests)
step() { # step NAME COMMAND: runs COMMAND, then says how long it took
    local start=$SECONDS
    echo "== $ARCH: $1"
    eval "$2"
    echo "== $ARCH: $1: $((SECONDS - start)) s"
}
step "the README's prerequisites line" "${prerequisites//sudo /}"
step "the README's build-and-run command" "$build_and_run"
link=$(readelf -lW build/mancala-board | grep -q INTERP && echo dynamic || echo "static PIE")
readelf -dW build/mancala-board | grep -q '(RELR)' && link+=", packed relocations"
echo "== $ARCH: the default build links as: $link"
step "the README's test command" "$tests"
# The test command shows only the output of failing tests; the skips are
# in CTest's log.
grep -hE 'skipped: ' build/Testing/Temporary/LastTest.log || true
rm -rf build
step "the package's build dependencies" "apt-get build-dep -y ./"
step "the package, built and tested" "dpkg-buildpackage -us -uc -b"
SCRIPT
# What each architecture's log says was skipped: a check's own word, and
# CTest's.
skips='skipped: |\*\*\*Skipped'

# check_arch ARCH: the whole run for one architecture, in mount and PID
# namespaces of its own, in a system mmdebstrap makes and deletes.
check_arch() {
    export ARCH=$1 WORK=$scratch SKIP_OK=""
    # strace cannot trace under qemu-user: there, and only there, its
    # test may skip.
    grep -qx "$ARCH" <<<"$native" || SKIP_OK=strace
    # shellcheck disable=SC2016 # the hooks are mmdebstrap's scripts, with $1 the new system
    unshare --mount --propagation private --pid --fork --kill-child=SIGKILL --mount-proc \
        mmdebstrap --quiet --mode=root --arch="$ARCH" --variant=minbase \
        --customize-hook='mkdir "$1/root/mancala-board" && tar -C "$1/root/mancala-board" -xf "$WORK/checkout.tar"' \
        --customize-hook='cp "$WORK/in-system.sh" "$1/root/"' \
        --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true ARCH="$ARCH" \
            MANCALA_BOARD_SKIP_OK="$SKIP_OK" DEBIAN_FRONTEND=noninteractive \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash /root/in-system.sh' \
        --customize-hook='mkdir "$WORK/$ARCH" && find "$1/root" -maxdepth 1 -type f -name "mancala-board*_*" -exec cp -t "$WORK/$ARCH" {} +' \
        trixie /dev/null
}

# lint_all: Debian 13's lintian on each architecture's .changes, in one
# fresh native system.
lint_all() {
    export WORK=$scratch ARCHES="${arches[*]}"
    # shellcheck disable=SC2016 # the hooks are mmdebstrap's scripts
    unshare --mount --propagation private --pid --fork --kill-child=SIGKILL --mount-proc \
        mmdebstrap --quiet --mode=root --variant=minbase --include=lintian \
        --customize-hook='for arch in $ARCHES; do cp -r "$WORK/$arch" "$1/root/"; done' \
        --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 ARCHES="$ARCHES" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
            bash -euo pipefail -c "
                for arch in \$ARCHES; do
                    start=\$SECONDS
                    echo \"== \$arch: lintian\"
                    lintian --fail-on error,warning /root/\$arch/mancala-board_*.changes
                    echo \"== \$arch: lintian: \$((SECONDS - start)) s\"
                done"' \
        trixie /dev/null
}

set -m
for arch in "${arches[@]}"; do
    check_arch "$arch" >"$scratch/$arch.log" 2>&1 &
    pids+=($!)
done
set +m

failed=()
for i in "${!arches[@]}"; do
    arch=${arches[i]} status=0
    wait "${pids[i]}" || status=$?
    echo
    echo "architectures: ---- $arch (exit status $status) ----"
    cat "$scratch/$arch.log"
    [ "$status" -eq 0 ] || failed+=("$arch")
done
pids=()
if [ ${#failed[@]} -eq 0 ]; then
    lint_status=0
    lint_all >"$scratch/lintian.log" 2>&1 || lint_status=$?
    echo
    echo "architectures: ---- lintian (exit status $lint_status) ----"
    cat "$scratch/lintian.log"
    [ "$lint_status" -eq 0 ] || failed+=(lintian)
fi

echo
echo "architectures: summary"
for arch in "${arches[@]}"; do
    result=passed
    [[ " ${failed[*]} " != *" $arch "* ]] || result=FAILED
    echo "$arch: $result; $(grep -m 1 'the default build links as' "$scratch/$arch.log" | sed 's/.*links as: /default link: /')"
    logs=("$scratch/$arch.log")
    [ ! -f "$scratch/lintian.log" ] || logs+=("$scratch/lintian.log")
    grep -hE "^== $arch: .*: [0-9]+ s\$" "${logs[@]}" | sed "s/^== $arch: /  /" || true
    # Under emulation the checks under strace are the only skip allowed.
    grep -E "$skips" "$scratch/$arch.log" | sed -E 's/^[0-9]+: //' | sort -u | sed 's/^/  skipped: /' || echo "  skipped: nothing"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "architectures: FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "architectures: passed: ${arches[*]}"
