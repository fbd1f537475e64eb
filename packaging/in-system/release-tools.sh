#!/usr/bin/env bash
# The release check's tools job, run as root in a fresh system of the
# release with that release's own tools (their versions change the
# verdict), on the packages of its sbuild build in /share: blhc on the
# build log; every compile line's -std=c++17; uscan on debian/watch; the
# tests the build ran, counted; lintian once more, with nothing tolerated,
# to see that each tolerated tag is still raised; piuparts, which needs
# root and so runs here rather than from sbuild, installs, removes and
# purges them in a fresh minimal system (/share/base.tar.gz).
# The environment: RELEASE; README_TESTS, the
# tests README.md lists; TOLERATED, lintian's tags tolerated there;
# USCAN_FORMAT5, yes when its uscan reads debian/watch's format 5.
# shellcheck disable=SC2153 # those are set in the system's environment
set -euo pipefail
cd /share
version() { dpkg-query -W -f '${Version}' "$1"; }
echo "== $RELEASE: blhc $(version blhc)"
blhc --all sbuild.log
echo "blhc: every compiler and linker line has the build flags"

echo "== $RELEASE: every compile line says -std=c++17, whatever the compiler's default"
compiles=$(grep -E ' -c [^ ]+\.cpp$' sbuild.log) || { echo "check: the build log shows no compile line"; exit 1; }
without=$(grep -vF -e ' -std=c++17 ' <<<"$compiles") || true
[ -z "$without" ] || { printf '%s\n' "$without"; echo "check: the compile lines above do not say -std=c++17"; exit 1; }
echo "each of the $(wc -l <<<"$compiles") compile lines says -std=c++17"

echo "== $RELEASE: uscan $(version devscripts), on debian/watch"
dpkg-source -x mancala-board_*.dsc /root/source >/dev/null
# Its status is 1 when it finds no newer release, which is all it can
# find here; what it says tells how it read the file.
watch=$(cd /root/source && uscan --no-download --verbose 2>&1) || true
if [ "$USCAN_FORMAT5" = yes ]; then
    if ! grep -q '^uscan warn: Untrackable project: ' <<<"$watch" || grep -qE '^uscan (die|error)' <<<"$watch"; then
        printf '%s\n' "$watch"
        echo "check: uscan did not read debian/watch as format 5, untrackable"
        exit 1
    fi
    echo "uscan reads debian/watch: $(sed -n 's/^uscan warn: //p' <<<"$watch")"
else
    grep -q 'obsolete version 1 watch file' <<<"$watch" ||
        { printf '%s\n' "$watch"; echo "check: uscan of $RELEASE, which knows no format 5, read debian/watch otherwise"; exit 1; }
    echo "check: note: $RELEASE: uscan $(version devscripts) knows no watch file format 5: it takes debian/watch for an obsolete version 1 file, with nothing to follow"
fi

echo "== $RELEASE: the tests the package build ran"
# Registered: ctest -N's lines, which the build's last command printed;
# passed: ctest's lines for the tests dh_auto_test ran.
registered=$(sed -n 's/^ *Test \+#[0-9]\+: \([^ ]\+\)$/\1/p' sbuild.log | sort -u)
passed=$(sed -n 's/^ *[0-9]\+\/[0-9]\+ Test \+#[0-9]\+: \([^ ]\+\) \.* *Passed .*/\1/p' sbuild.log | sort -u)
total=$(sed -n 's/^Total Tests: //p' sbuild.log)
if [ -z "$registered" ] || [ "$(wc -l <<<"$registered")" != "$total" ]; then
    echo "check: ctest -N in the package build lists ${total:-no} tests, but these: ${registered:-none}"
    exit 1
fi
# Each of the program's tests that the README lists.
for test in $README_TESTS; do
    grep -qxF "$test" <<<"$registered" || { echo "check: the package build registered no $test, which README.md lists"; exit 1; }
done
# Each registered test passed: none disabled, none left out, none failed.
missing=$(comm -23 <(printf '%s\n' "$registered") <(printf '%s\n' "$passed"))
if [ -n "$missing" ]; then
    echo "check: the package build registered these tests, and did not pass them: $(tr '\n' ' ' <<<"$missing")"
    exit 1
fi
if [ "$(sed -n 's/^100% tests passed, 0 tests failed out of //p' sbuild.log)" != "$total" ]; then
    echo "check: ctest did not say that all $total tests passed"
    exit 1
fi
if grep -nE 'Not Run|Disabled|tests did not run' sbuild.log; then
    echo "check: a test of the package build did not run"
    exit 1
fi
if grep -nE 'misbuilt_|tooling\.' sbuild.log; then
    echo "check: the package build runs the project's tooling tests"
    exit 1
fi
if grep -nE 'skipped: |\*\*\*Skipped' sbuild.log; then
    echo "check: a test in the package build skipped a check"
    exit 1
fi
echo "the package build passed all its $total tests, each of the program's that README.md lists, and ran none of the tooling's"

echo "== $RELEASE: lintian $(version lintian), nothing tolerated: the tags tolerated must still be raised"
stale=""
tags=$(lintian --pedantic --display-info --fail-on none mancala-board_*.changes 2>&1)
printf '%s\n' "$tags"
# The tags raised, for the comparison between releases at the end.
sed -n 's/^[A-Z]: [^ ]\+\( [a-z]\+\)\?: \([^ ]\+\).*/\2/p' <<<"$tags" | sort -u >/share/lintian-raised
for tag in $TOLERATED; do
    grep -qxF "$tag" /share/lintian-raised || stale+=" $tag"
done
[ -z "$stale" ] || { echo "check: lintian tolerates on $RELEASE what its lintian no longer raises (stale):$stale"; exit 1; }
echo "each tolerated tag is raised: ${TOLERATED:-none is tolerated on $RELEASE}"

echo "== $RELEASE: piuparts $(version piuparts)"
# This system's root is root only in its user namespace, which can make
# no device node: piuparts gets a base system without them, this
# system's /dev bound in its place, and /dev/ptmx a link to the one
# that piuparts' devpts makes. /dev holds mounts of this machine, which
# a user namespace binds only with them (rbind), and unmounts only
# with them (lazy): piuparts' bind of it is made and undone so by the
# mount and umount it finds first.
install -m 755 /share/dev-rbind-mount.sh /usr/local/sbin/mount
install -m 755 /share/dev-lazy-umount.sh /usr/local/sbin/umount
mkdir /root/piuparts-base
tar -C /root/piuparts-base --exclude='./dev/*' -xzf /share/base.tar.gz
ln -s pts/ptmx /root/piuparts-base/dev/ptmx
tar -C /root/piuparts-base -czf /root/piuparts-base.tar.gz .
piuparts --distribution="$RELEASE" --basetgz=/root/piuparts-base.tar.gz --bindmount=/dev --keep-sources-list \
    --log-file=/share/piuparts.log mancala-board_*.changes >/dev/null ||
    { tail -n 40 piuparts.log; echo "check: piuparts failed; its log's last lines are above"; exit 1; }
grep -E ': PASS: ' piuparts.log || { echo "check: piuparts says no PASS"; exit 1; }
