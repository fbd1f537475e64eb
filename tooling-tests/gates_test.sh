#!/usr/bin/env bash
# CI's gates, run as .ci/run runs them, on a copy of the tracked files with
# one fault planted at a time: each gate must fail, saying what its check
# found. A check silenced in its gate (|| true), or a file kind dropped
# from a linter's list, lets its plant pass, and fails this test.
# Usage: gates_test.sh SOURCE_DIR GROUP: the plants of one group (a gate's
#   name; shellcheck-early-reader and shellcheck-executable for its other
#   checks)
set -u
src=$1 only=$2
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$src/tests/lib.sh"
tmp=$(mktemp -d) || { fail "cannot make a scratch folder in ${TMPDIR:-/tmp}"; finish; }
trap 'rm -rf "$tmp"' EXIT
git=(git -c user.name=test -c user.email=test@example.invalid -c init.defaultBranch=main)
copy=$tmp/copy
tracked_copy "$src" "$copy"

# The plants, from the known-bad fixtures: the unquoted script under each
# shell's shebang among them.
fixtures=$src/tooling-tests/fixtures plants=$tmp/plants
mkdir "$plants"
cp "$fixtures/unquoted.sh" "$fixtures/early-reader.sh" "$fixtures/brace.cpp" "$fixtures/unused.cpp" \
    "$fixtures/debian-unsorted/control" "$plants/"
cp "$fixtures/unknown-gate.gitlab-ci.yml" "$plants/.gitlab-ci.yml"
for shell in sh bash dash "env bash"; do
    sed "1s|.*|#!/usr/bin/$shell|; 1s|/usr/bin/\([a-z]*sh\)$|/bin/\1|" "$fixtures/unquoted-script" >"$plants/${shell/ /-}"
done
printf '#!/bin/sh\ntrue\n' >"$plants/not-executable"
# The release block, its next cycle's lines made a change at the released version.
sed '/^next=/,/^git commit -qam "Version/c git commit -q --allow-empty -m "A packaging change"' "$src/HACKING.md" >"$plants/HACKING.md"

# planted GROUP GATE FILE:MODE:FINDING...: with each FILE of the copy
# replaced by the plant of its name, tracked with MODE (644 or 755), GATE,
# as .ci/run runs it, fails, saying each FINDING.
planted() {
    local group=$1 gate=$2 plant file mode finding status=0
    shift 2
    [ "$group" = "$only" ] || return 0
    ran=yes
    for plant; do
        IFS=: read -r file mode _ <<<"$plant"
        mkdir -p "$copy/$(dirname "$file")"
        cp "$plants/${file##*/}" "$copy/$file"
        chmod "$mode" "$copy/$file"
        (cd "$copy" && "${git[@]}" add "$file")
    done
    (cd "$copy" && bash .ci/run --gate "$gate") >"$tmp/report" 2>&1 || status=$?
    for plant; do
        IFS=: read -r file _ finding <<<"$plant"
        if [ "$status" -eq 0 ]; then
            fail "$gate, with $file planted: passed: $(cat "$tmp/report")"
            break
        fi
        grep -qF -- "$finding" "$tmp/report" ||
            fail "$gate, with $file planted: failed (exit status $status), but not for '$finding': $(cat "$tmp/report")"
    done
    (cd "$copy" && "${git[@]}" reset -q --hard && "${git[@]}" clean -qfdx)
}
# A shell script is found by its name, or by any shell's shebang.
planted shellcheck shellcheck "unquoted.sh:755:In unquoted.sh line 5:" "tests/sh:755:In tests/sh line 5:" \
    "tests/bash:755:In tests/bash line 5:" "tests/dash:755:In tests/dash line 5:" \
    "tooling-tests/env-bash:755:In tooling-tests/env-bash line 5:"
planted shellcheck-early-reader shellcheck "tests/early-reader.sh:755:a pipe into a reader that may stop early"
planted shellcheck-executable shellcheck "tests/not-executable:644:has a shebang but is not executable in git"
planted clang-format clang-format "tests/brace.cpp:644:tests/brace.cpp:2:11: error: code should be clang-formatted"
planted cppcheck cppcheck "tests/unused.cpp:644:[unreadVariable]"
planted pipelines pipelines ".gitlab-ci.yml:644:names the gate 'werror-icc'"
planted wrap-and-sort wrap-and-sort "debian/control:644:+ groff-base <!nocheck>,"
planted release release "HACKING.md:644:check: this commit is past the release v"
[ -n "${ran:-}" ] || fail "no plants for the gate '$only'"
finish
