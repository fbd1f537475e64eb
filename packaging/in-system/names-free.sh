#!/usr/bin/env bash
# The release check's names job, run as root in a fresh minimal system of
# RELEASE: no package of the release, binary or source, has one of NAMES,
# the package's names, as its apt sees the archive (base-files, which
# every release has, proves that it can see). It needs no build of the
# package, so that a taken name is found whatever else fails.
# shellcheck disable=SC2153 # RELEASE and NAMES are set in the system's environment
set -euo pipefail
cd /share
echo "== $RELEASE: the package's names, free"
# The source indices too, in either format of sources that apt reads.
if [ -f /etc/apt/sources.list ]; then
    sources=$(sed -n 's/^deb /deb-src /p' /etc/apt/sources.list)
    printf '%s\n' "$sources" >>/etc/apt/sources.list
fi
sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
apt-get update -qq
# Captured first: grep -q would close the pipe on apt-cache, which
# pipefail would then count as a failure.
seen=$(apt-cache policy base-files; apt-cache showsrc base-files)
if ! grep -q Candidate <<<"$seen" || ! grep -q '^Package: base-files' <<<"$seen"; then
    echo "check: apt sees no base-files, binary or source: the check cannot see the archive"
    exit 1
fi
taken=""
for name in $NAMES; do
    apt-cache policy "$name" >"$name.policy" 2>&1
    apt-cache showsrc "$name" >"$name.showsrc" 2>/dev/null || true
    if grep -q . "$name.policy" || grep -q . "$name.showsrc"; then
        grep -E '^[^ ]|Candidate' "$name.policy" || true
        grep -E '^(Package|Version): ' "$name.showsrc" | sed 's/^/source: /' || true
        taken+=" $name"
    fi
done
[ -z "$taken" ] || { echo "check: these names are taken:$taken"; exit 1; }
echo "no package of $RELEASE is called: $NAMES"