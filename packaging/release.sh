#!/usr/bin/env bash
# Releases the version being made, by dch's and gbp's conventions, and
# begins the next. Between releases NEWS is headed "(unreleased)" and the
# top debian/changelog entry is UNRELEASED; a release, refused while NEWS
# has no notes for it, dates both in UTC (dch --release), commits, and tags
# the commit vVERSION (annotated) and debian/VERSION-REVISION (gbp tag). The
# next version raises project()'s last number, heads NEWS and opens its
# UNRELEASED entry, in a commit of its own.
# Usage: packaging/release.sh [--check]  on main, in a clean tree, once CI has passed,
#   with DEBFULLNAME and DEBEMAIL the maintainer's; --check: two, in a scratch clone
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

version=$(sed -n 's/^    VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
heading='^\* Noteworthy changes in release '
# notes: the lines of NEWS's first section (tooling.docs holds its heading to the version).
notes() { awk -v h="$heading" '$0 ~ h { n++; next } n == 1 && NF' NEWS; }
release() {
    local entry
    [ -z "$(git status --porcelain)" ] || { echo "release: the tree has changes; commit them first" >&2; exit 1; }
    [ -n "$(notes)" ] || { echo "release: NEWS has no notes for $version: say what changed first" >&2; exit 1; }
    entry="$(dpkg-parsechangelog -S Version) $(dpkg-parsechangelog -S Distribution)"
    [ "$entry" = "$version-1 UNRELEASED" ] ||
        { echo "release: debian/changelog's top entry is $entry, not $version-1 UNRELEASED" >&2; exit 1; }
    sed -i "0,/ (unreleased) / s// ($(date -u +%F)) /" NEWS
    TZ=UTC dch --release ""
    git commit -qam "Release $version" && git tag -a "v$version" -m "mancala-board $version" && gbp tag
}
begin_next() {
    local next=${version%.*}.$((${version##*.} + 1))
    sed -i "s/^    VERSION $version\$/    VERSION $next/" CMakeLists.txt
    sed -i "0,/$heading/ s//* Noteworthy changes in release $next (unreleased) [stable]\n\n&/" NEWS
    TZ=UTC dch --newversion "$next-1" --distribution UNRELEASED "New upstream release."
    git commit -qam "Version $next begun"
    version=$next
}
[ "${1:-}" = --check ] || { release && begin_next; exit; }

# The check, on a branch main of a clone, with none of the maintainer's
# settings (signing, say): this release (on a release's commit, the next),
# then one more, each given notes where it has none of its own. Each tagged
# commit passes the tests labelled release (those that read NEWS,
# debian/changelog or the tags) and makes its source package.
tmp=${TMPDIR:-/tmp} given=2
trap 'rm -rf "$tmp/clone" "$tmp/home"' EXIT
bash .ci/run --checkout 1 "$tmp/clone"
cd "$tmp/clone"
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
export HOME=$tmp/home DEBFULLNAME=${maintainer% <*} DEBEMAIL=${maintainer#*<} && export DEBEMAIL=${DEBEMAIL%>}
mkdir "$HOME" && git checkout -q -B main && git config user.name "$DEBFULLNAME" && git config user.email "$DEBEMAIL"
[[ $(grep -m 1 "$heading" NEWS) == *' (unreleased) '* ]] || { begin_next && given=1; }
for round in 1 2; do
    [ "$round" -lt "$given" ] || { sed -i "0,/$heading.*/ s//&\n\n  Notes of the release check./" NEWS && git commit -qam "NEWS: $version's notes"; }
    release
    [ "$(git cat-file -t "v$version")" = tag ] || { echo "release: v$version is not an annotated tag" >&2; exit 1; }
    cmake --preset dev >/dev/null && ctest --preset dev -L '^release$'
    bash packaging/check.sh --source
    begin_next
done
bash packaging/check.sh --source
echo "release: two releases made and checked"
