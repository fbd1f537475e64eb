#!/usr/bin/env bash
# shellcheck disable=SC2016 # the fixtures' backquotes and dollars are Markdown and sed
# The checks themselves, each given a known-bad input that it must reject
# (and a good one that it must accept, so that a check that rejects
# everything fails too), after this script's own accepts and rejects, on
# commands whose outcome is known:
#  - the harness every test sources (tests/lib.sh): a skip, or a missing
#    tool, fails with CI=true unless MANCALA_BOARD_SKIP_OK names its key;
#  - the hardening and link tests, on programs linked wrong on purpose, the
#    hardening test's verdict against the properties it reports;
#  - the end-to-end test, on a stand-in for the program with one fault at a
#    time;
#  - the documents check, on a git copy of the tracked files with one
#    document made to say what is not so: HACKING.md's layout, a command
#    naming a version, an option the build lacks, exit statuses, the manual
#    page, and each fact against its home;
#  - the compile flags check, on the build's compile commands with a flag taken away;
#  - the layout check, on README.md and the manual page with a claim made false;
#  - the manual page's test, on a page whose tab stops go back;
#  - the install test, on an install whose folders follow the umask;
#  - the copyright check, on a licence text that differs;
#  - the reader of the README's commands, on READMEs whose commands drifted;
#  - the tarball's refusal of a dirty tree, and the modes of its entries
#    whatever the umask and tar.umask.
# Usage: rejects_known_bad_test.sh SECTION SOURCE_DIR BIN_DIR PROGRAM LINKED_AS PACKED STATIC_PIE PACKS
#   SECTION: harness (the harness), binaries (the hardening, link and
#   compile flags checks), end-to-end, end-to-end-strace (its checks under strace), files
#   (the manual page, install and copyright checks), layout (the layout
#   check), readme (the README's reader), documents, commands, page, facts,
#   statements and news (the documents check), or tarball;
#   PACKED: the program's relocations are packed; STATIC_PIE, PACKS: the
#   toolchain links a static PIE, and packs its relocations (the probes).
set -u

section=$1 src=$2 bin_dir=$3 program=$4 linked_as=$5 packed=$6 static_pie=$7 packs=$8
# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/../tests/lib.sh"
tmp=$(mktemp -d) || { fail "cannot make a scratch folder in ${TMPDIR:-/tmp}"; finish; }
trap 'rm -rf "$tmp"' EXIT

# accepts NAME COMMAND...: COMMAND succeeds.
accepts() {
    local name=$1
    shift
    "$@" >"$tmp/report" 2>&1 || fail "$name: rejected: $(cat "$tmp/report")"
}
# rejects NAME TEXT COMMAND...: COMMAND fails (not skips), saying TEXT.
rejects() {
    local name=$1 text=$2 status=0
    shift 2
    "$@" >"$tmp/report" 2>&1 || status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
        fail "$name: exit status $status, expected a failure: $(cat "$tmp/report")"
    elif ! grep -qF -- "$text" "$tmp/report"; then
        fail "$name: the report does not say '$text': $(cat "$tmp/report")"
    fi
}
# rejects_edit NAME TEXT FILE SED-SCRIPT COMMAND...: with FILE edited by
# SED-SCRIPT, COMMAND fails saying TEXT; an edit that changes nothing
# fails instead. FILE is restored afterwards.
rejects_edit() {
    local name=$1 text=$2 file=$3 script=$4
    shift 4
    cp "$file" "$tmp/unedited"
    sed -i "$script" "$file"
    if cmp -s "$file" "$tmp/unedited"; then
        fail "$name: the edit changed nothing in ${file##*/}"
    else
        rejects "$name" "$text" "$@"
    fi
    cp "$tmp/unedited" "$file"
}
# ends NAME STATUS LINE COMMAND...: COMMAND exits with STATUS, with LINE
# among its lines.
ends() {
    local name=$1 want=$2 line=$3 status=0
    shift 3
    "$@" >"$tmp/report" 2>&1 || status=$?
    if [ "$status" -ne "$want" ]; then
        fail "$name: exit status $status, expected $want: $(cat "$tmp/report")"
    elif ! grep -qxF -- "$line" "$tmp/report"; then
        fail "$name: no line '$line' in: $(cat "$tmp/report")"
    fi
}

# The four above first, or a weakened one would pass every check below with
# the check it is given: harness WHAT CHECK... must count one failure.
harness() {
    local what=$1 before=$failures
    shift
    "$@" >/dev/null
    if [ "$failures" -eq $((before + 1)) ]; then
        failures=$before
    else
        failures=$before
        fail "the harness: $what"
    fi
}
# says TEXT [STATUS]: a command whose output and status are known.
says() {
    echo "$1"
    return "${2:-0}"
}
harness "rejects passed a command that succeeded" rejects known "the text" says "the text"
harness "rejects passed a command that skipped" rejects known "the text" says "the text" 77
harness "rejects passed a failure that does not say why" rejects known "the text" says other 1
harness "accepts passed a command that failed" accepts known false
rejects "the harness: a failure that says why" "the text" says "the text" 1
accepts "the harness: a command that succeeds" true
harness "ends passed another status" ends known 77 "the line" says "the line" 1
harness "ends passed a report without the line" ends known 1 "the line" says "the line too" 1
ends "the harness: a status and a line" 77 "the line" says "the line" 77
printf 'line\n' >"$tmp/edited"
harness "rejects_edit passed an edit that changed nothing" rejects_edit known "the text" "$tmp/edited" 's/absent/x/' says "the text" 1
harness "rejects_edit passed a command that succeeded" rejects_edit known "the text" "$tmp/edited" 's/line/edited/' true
rejects_edit "the harness: an edit the command rejects" "edited" "$tmp/edited" 's/line/edited/' sh -c 'cat "$1"; exit 1' sh "$tmp/edited"

# standin FAULT [--strace]: the end-to-end test on a stand-in for the
# program, with FAULT.
standin() {
    STANDIN_FAULT=$1 bash "$src/tests/cli_test.sh" ${2:+"$2"} "$bin_dir/cli_standin" "$src/tests/expected_output.txt"
}

# Each section is a test of its own, so that each stays short.
section_harness() {
    # The harness every test sources: a check not made skips (77) outside CI,
    # and fails with CI=true unless MANCALA_BOARD_SKIP_OK names its key.
    lib=$src/tests/lib.sh
    # CI|MANCALA_BOARD_SKIP_OK|what the test does (lib-steps.sh's steps, a
    # comma between two)|its exit status|a line it prints
    lib_cases=(
        "||need:no-such-tool:no-such-package|77|skipped: no-such-tool is not installed (Debian: no-such-package)"
        "true||need:no-such-tool:no-such-package|1|FAIL: no-such-tool is not installed (Debian: no-such-package)"
        "true|other strace|skip:strace cannot trace:strace|77|skipped: strace cannot trace"
        "true|other|skip:strace cannot trace:strace|1|FAIL: strace cannot trace"
        "true|strace|skip:no key given|1|FAIL: no key given"
        "||fail:one,skip:the rest|1|1 check(s) failed"
        "true||skipped:one check,finish|1|1 check(s) failed"
        "||skipped:one check,finish|0|all checks passed"
        "||fail:one,fail:two,finish|1|2 check(s) failed"
        "||finish:under strace|0|all checks passed under strace"
    )
    for case in "${lib_cases[@]}"; do
        IFS='|' read -r ci ok steps status line <<<"$case"
        IFS=, read -ra steps <<<"$steps"
        ends "the harness, CI=$ci MANCALA_BOARD_SKIP_OK=$ok: ${steps[*]}" "$status" "$line" \
            env -u CI -u MANCALA_BOARD_SKIP_OK ${ci:+"CI=$ci"} ${ok:+"MANCALA_BOARD_SKIP_OK=$ok"} \
            sh "$src/tooling-tests/lib-steps.sh" "$lib" "${steps[@]}"
    done
    # A test whose tool is missing, as CI runs it: the hardening test without
    # readelf fails.
    mkdir "$tmp/no-readelf"
    ln -s "$(command -v dirname)" "$tmp/no-readelf/dirname"
    ends "the hardening test without readelf, CI=true" 1 "FAIL: readelf is not installed (Debian: binutils)" \
        env -u MANCALA_BOARD_SKIP_OK CI=true PATH="$tmp/no-readelf" /bin/sh "$src/tests/hardening_test.sh" "$program"
}
section_binaries() {
    # The hardening and link tests. The hardening test's last line names the
    # properties it found: all four for the program, all but the one a
    # misbuilt program lacks, whatever its exit status said.
    hardening=$src/tests/hardening_test.sh link=$src/tests/link_test.sh
    properties="PIE RELRO BIND_NOW NX_STACK"
    # found NAME LACKING: the last report names every property but LACKING.
    found() {
        local want="" property
        for property in $properties; do [ "$property" = "$2" ] || want+=" $property"; done
        grep -qxF "found:${want:- nothing}" "$tmp/report" ||
            fail "$1: the report does not name exactly${want:- nothing} as found: $(cat "$tmp/report")"
    }
    accepts "hardening of the program" sh "$hardening" "$program"
    found "hardening of the program" ""
    # program|the property it lacks|what the report says
    hardening_cases=(
        "misbuilt_execstack|NX_STACK|the stack is executable"
        "misbuilt_lazy|BIND_NOW|no BIND_NOW"
        "misbuilt_norelro|RELRO|no RELRO segment"
        "misbuilt_nopie|PIE|not a position-independent executable"
    )
    for case in "${hardening_cases[@]}"; do
        IFS='|' read -r misbuilt lacking text <<<"$case"
        rejects "hardening: $misbuilt" "$text" sh "$hardening" "$bin_dir/$misbuilt"
        found "hardening: $misbuilt" "$lacking"
    done
    accepts "link of the program, as its build says" sh "$link" "$program" "$linked_as" "$packed"
    rejects "link: a static C++ runtime claimed dynamic" "does not link the C++ runtime dynamically" \
        sh "$link" "$bin_dir/misbuilt_static_runtime" dynamic
    rejects "link: a dynamic program claimed a static PIE" "it has a program interpreter" \
        sh "$link" "$bin_dir/misbuilt_lazy" static-pie OFF
    rejects "link: a shared object claimed a static PIE" "it needs shared libraries" \
        sh "$link" "$bin_dir/libmisbuilt_shared.so" static-pie OFF
    # Built whatever the program's own link, wherever the toolchain can:
    # misbuilt_static_pie packed when it packs, misbuilt_unpacked not.
    if [ "$static_pie" = ON ]; then
        rejects "link: a static PIE claimed dynamic" "it has no program interpreter" \
            sh "$link" "$bin_dir/misbuilt_static_pie" dynamic
        if [ "$packs" = ON ]; then
            accepts "link: a packed static PIE claimed packed" sh "$link" "$bin_dir/misbuilt_static_pie" static-pie ON
            rejects "link: a static PIE without RELR claimed packed" "not packed" \
                sh "$link" "$bin_dir/misbuilt_unpacked" static-pie ON
        else
            skipped "the link test's check of packed relocations: this toolchain packs none"
        fi
    else
        skipped "the link test's checks of a static PIE: this toolchain links none"
    fi
    # The compile flags check, on the build's own compile commands, each case
    # with one promise broken by a jq edit.
    flags=$src/tooling-tests/flags_test.sh real=$bin_dir/../compile_commands.json
    standard=$(jq -r '.[0].command' "$real" | grep -o -- '-std=c++[0-9]*' | sed 's/^-std=c++//')
    accepts "flags: the build's" bash "$flags" "$real" "$standard" OFF
    # what is wrong|what the check says|SANITIZE|jq filter that makes it wrong
    flags_cases=(
        "a warning dropped from the unit tests|mancala_test is compiled without -Wshadow|OFF|map(if (.command | test(\"mancala_test.dir\")) then .command |= sub(\" -Wshadow\"; \"\") else . end)"
        "another standard for the program|mancala-board is compiled without -std=c++$standard|OFF|map(.command |= sub(\"-std=c[+][+]$standard\"; \"-std=c++20\"))"
        "unoptimised|mancala-board is compiled unoptimised|OFF|map(.command |= gsub(\" -O[0-9s]\"; \"\"))"
        "the sanitizers dropped|mancala_test is compiled without -fsanitize=address,undefined|ON|map(.command |= gsub(\" -fsanitize=address,undefined\"; \"\"))"
        "the program not compiled|mancala-board is not among the compile commands|OFF|map(select(.command | test(\"mancala-board.dir\") | not))"
    )
    for case in "${flags_cases[@]}"; do
        IFS='|' read -r what text sanitize filter <<<"$case"
        jq "$filter" "$real" >"$tmp/compile_commands.json"
        rejects "flags: $what" "$text" bash "$flags" "$tmp/compile_commands.json" "$standard" "$sanitize"
    done
}
section_end_to_end() {
    # The end-to-end test's own checks, on a stand-in for the program: faithful,
    # it passes; with each fault, the check made for that fault fails.
    accepts "end-to-end: a faithful stand-in" standin ""
    rejects "end-to-end: a write error's status" "full device: exit status 2, expected 1" standin status
    rejects "end-to-end: a broken pipe's reason dropped" "reader gone, SIGPIPE ignored: standard error was" standin no-epipe-reason
}
# The faults that only strace can bring about, where strace traces.
section_end_to_end_strace() {
    if strace -o /dev/null true 2>/dev/null; then
        accepts "end-to-end under strace: a faithful stand-in" standin "" --strace
        rejects "end-to-end under strace: a close's reason dropped" "closing standard output fails with ENOSPC: standard error was" \
            standin no-close-reason --strace
        rejects "end-to-end under strace: EDQUOT at close reported as ENOSPC, the one check that fails" \
            "closing standard output fails with EDQUOT" standin edquot-as-enospc --strace
        rejects "end-to-end under strace: the diagnostic in two writes" "diagnostic in one write" standin split --strace
        rejects "end-to-end under strace: the close's error reported when a write failed first" \
            "a write and the close both fail: one report" standin last-error --strace
    else
        skipped "the end-to-end test's checks under strace: strace cannot trace here" strace
    fi
}
section_files() {
    # The manual page's test, on a page whose tab stops go back, which only
    # groff warns about, in the same words from groff 1.22 to 1.24.
    rejects "manual page: tab stops that go back" "positions of tab stops must be strictly increasing" \
        sh "$src/tests/manpage_test.sh" "$src/tooling-tests/fixtures/tab-stops.6"

    # The install test, on an install that leaves its folders to the umask.
    if cmake -S "$src/tooling-tests/fixtures/install" -B "$tmp/install" >"$tmp/report" 2>&1; then
        rejects "install: folders left to the umask" "umask 077: unexpected modes" \
            bash "$src/tests/install_test.sh" "$tmp/install" bin share/man share/doc/mancala-board
    else
        fail "install: the fixture cannot be configured: $(cat "$tmp/report")"
    fi

    # The copyright check: the package's own copyright file
    # passes it, and one whose licence text differs from LICENSE's does not.
    # python3-debian belongs to Debian's own interpreter.
    copyright=$src/tooling-tests/copyright_test.py
    accepts "copyright: the package's" /usr/bin/python3 "$copyright" "$src/debian/copyright" "$src/LICENSE"
    sed 's/MERCHANTABILITY/MERCHANTABILITY,/' "$src/debian/copyright" >"$tmp/copyright"
    rejects "copyright: a licence text that differs from LICENSE's" "differs from LICENSE's" \
        /usr/bin/python3 "$copyright" "$tmp/copyright" "$src/LICENSE"
}
# The layout check, on copies of README.md and the manual page, each case
# with one claim made false.
section_layout() {
    cp "$src/README.md" "$tmp/README.md"
    cp "$src/mancala-board.6.in" "$tmp/page.6.in"
    layout() { python3 "$src/tooling-tests/layout_test.py" "$bin_dir/board_printer" "$tmp/README.md" "$tmp/page.6.in"; }
    accepts "layout: the documents'" layout
    # what is wrong|what the check says|the file|sed script that makes it wrong
    layout_cases=(
        "a store at the wrong end|cells 13: not at the right end of the top row|page.6.in|s/at the left end of the top row/at the right end of the top row/"
        "a row of the table moved|not 0 to 13 once each, in order|README.md|/^| 6 /{h;d};/^| 13 /G"
        "a pit above the wrong pit|12 is not drawn above 1|README.md|s/(12 above 0)/(12 above 1)/"
        "a store given to the other player|cell 6 is not Player 2's store|README.md|/^| 6 /s/Player 1's/Player 2's/"
        "pits on the wrong row|cells 0 to 5: not all on the top row|page.6.in|s/left to right on the bottom row/left to right on the top row/"
        "a diagram that is not the program's|its diagram is not what the class prints|README.md|s/^ 13 12 11 10  9  8  7/ 13 12 11 10  9  8  6/"
    )
    for case in "${layout_cases[@]}"; do
        IFS='|' read -r what text file script <<<"$case"
        rejects_edit "layout: $what" "$text" "$tmp/$file" "$script" layout
    done
}
section_readme() {
    # The reader of the README's commands, copied beside a README (it reads
    # the one in the folder above its own): the real README gives every
    # command; one whose command drifted from what CI reads gives none.
    readme=$tmp/readme
    mkdir -p "$readme/.ci"
    cp "$src/.ci/readme.sh" "$readme/.ci/"
    cp "$src/README.md" "$readme/README.md"
    readme_check() { bash "$readme/.ci/readme.sh" "$@"; }
    accepts "README commands of the real README" readme_check quick-start prerequisite-packages build-and-run tests packages
    # command|the drift|what the reader says|sed script that makes the drift
    readme_cases=(
        'tests|-DBUILD_TESTING=ON dropped|has no line matching|s/ -DBUILD_TESTING=ON//'
        'tests|--output-on-failure dropped|has no line matching|s/ --output-on-failure$//'
        'tests|ctest without --test-dir|has no line matching|s/ ctest --test-dir build / cd build \&\& ctest /'
        'build-and-run|the run dropped|has no line matching|s/ && \.\/build\/mancala-board$//'
        'build-and-run|a generator added|has no line matching|s/^cmake -S \. -B build && /cmake -S . -B build -G Ninja \&\& /'
        'quick-start|the update dropped|has no line matching|s/^sudo apt-get update && //'
        'quick-start|-y dropped|has no line matching|/^## Quick start$/,/^## /s/ install -y / install /'
        'quick-start|the run dropped from its section alone|has no line matching|/^## Quick start$/,/^## /s/ \&\& \.\/build\/mancala-board$//'
        'prerequisite-packages|a command after the packages|has no line matching|/^## Quick start$/,/^## /s/ \&\& cmake -S \. -B build -DBUILD_TESTING=ON / ; true \&\& cmake -S . -B build -DBUILD_TESTING=ON /'
        'packages|the blocks of its section gone|has no block of commands|/^## Packages$/,/^## Exit status$/{/^```/d}'
        'quick-start|the blocks of its section gone|has no block of commands|/^## Quick start$/,/^## The board$/{/^```/d}'
    )
    for case in "${readme_cases[@]}"; do
        IFS='|' read -r command drift text script <<<"$case"
        rejects_edit "README commands: $command, $drift" "$text" "$readme/README.md" "$script" readme_check "$command"
    done
}
# documents_copy: a copy of the tracked files in $real, a git checkout of
# its own, which the documents check (docs_check) passes.
documents_copy() {
    # Everything below needs git, which the test's fixtures are made with.
    command -v git >/dev/null || skip "the documents and tarball checks: git is not installed (Debian: git)"
    git=(git -c user.name=test -c user.email=test@example.invalid -c init.defaultBranch=main)
    real=$tmp/real
    tracked_copy "$src" "$real"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$bin_dir/../CMakeCache.txt")
    docs_check() { (cd "$real" && bash tooling-tests/docs_test.sh "$real" "$version" "$bin_dir/.."); }
    accepts "documents of the tree" docs_check
}
# docs_cases CASE...: each "what is wrong|what the check says|the file|sed
# script that makes it wrong".
docs_cases() {
    local case what text file script
    for case; do
        IFS='|' read -r what text file script <<<"$case"
        rejects_edit "documents: $what" "$text" "$real/$file" "$script" docs_check
    done
}
# The documents check, each case making one document say what is not so:
# its layout, commands, options and exit statuses, and the manual page's.
# The documents check, each case making one document say what is not so:
# HACKING.md's layout, and the tags.
section_documents() {
    documents_copy
    docs_cases \
        "a folder left out|does not describe cmake/|HACKING.md|/^cmake\/ /d" \
        "a file named that is not there|names notes.txt, which is not here|HACKING.md|/^main.cpp /a notes.txt          nothing" \
        "a folder named that is not there|names src/, which is not here|HACKING.md|/^main.cpp /a src/               nothing" \
        "a line cut short|names main, which is not here|HACKING.md|s/^main.cpp /main     /"
    # A new file in a folder already described needs no line (a packager's
    # debian/upstream/metadata, say).
    new_file() {
        printf 'Name: t\n' >"$real/debian/notes" && (cd "$real" && "${git[@]}" add debian/notes) && docs_check
    }
    accepts "documents: a new file in a folder already described" new_file
    (cd "$real" && "${git[@]}" rm -q --cached debian/notes && rm debian/notes)
    # A release tagged while NEWS is undated (as it is but on a release commit).
    cp "$real/NEWS" "$tmp/NEWS"
    sed -i '0,/^\(\* Noteworthy changes in release [^ ]*\) ([^)]*)/s//\1 (unreleased)/' "$real/NEWS"
    (cd "$real" && "${git[@]}" tag "v$version")
    rejects "documents: a tag on a commit whose NEWS is undated" "NEWS still headed (unreleased)" docs_check
    (cd "$real" && "${git[@]}" tag -d "v$version" >/dev/null)
    cp "$tmp/NEWS" "$real/NEWS"
}
# The commands, options and exit statuses the documents give.
section_commands() {
    documents_copy
    docs_cases \
        "a command in README.md that names a version|names a version number: README.md:|README.md|s/^dpkg-buildpackage -us -uc -b$/dpkg-buildpackage -us -uc -b # 1.2/" \
        "a command in HACKING.md that names a version|names a version number: HACKING.md:|HACKING.md|0,/^bash .ci\/run --list/s/^bash .ci\/run --list/bash .ci\/run --list 1.2/" \
        "an option README.md gives that the build lacks|README.md gives -DOLD_NAME=|README.md|s/-DMANCALA_BOARD_LINK=dynamic/-DOLD_NAME=dynamic/" \
        "an option NEWS gives that the build lacks|NEWS gives -DMANCALA_TIMEOUT=|NEWS|s/-DMANCALA_BOARD_TEST_TIMEOUT=/-DMANCALA_TIMEOUT=/" \
        "an exit status in README.md that the test does not expect|README.md gives the exit statuses '0 2'|README.md|s/^- \`1\`: writing/- \`2\`: writing/" \
        "an exit status in the manual page that the test does not expect|gives the exit statuses '0 2'|mancala-board.6.in|s/^\.B 1$/.B 2/"
}
# The manual page.
section_page() {
    documents_copy
    docs_cases \
        "the manual page's version by hand|does not take its version from the build|mancala-board.6.in|s/@PROJECT_VERSION@/9.8.7/" \
        "the manual page's date by hand|does not take its date from the build|mancala-board.6.in|s/@MANCALA_BOARD_PAGE_DATE@/2026-01-01/" \
        "the manual page's NAME another program's|NAME line names 'mancala'|mancala-board.6.in|s/^mancala.-board .- /mancala \\\\- /" \
        "an unescaped hyphen in the manual page|hyphens not escaped|mancala-board.6.in|s/^[.]B mancala.-board$/.B mancala-board/"
}
# The facts the documents state, each case stating one otherwise than its home.
section_facts() {
    documents_copy
    docs_cases \
        "README's CMake minimum|README.md gives the CMake minimum as 'CMake 2.8 or later'|README.md|s/CMake [0-9.]* or later/CMake 2.8 or later/" \
        "debian/control's CMake minimum|debian/control does not ask for cmake|debian/control|s/cmake (>= [0-9.]*)/cmake (>= 2.8)/" \
        "another C++ standard for the build|README.md names the C++ standard as 'C++17', the build's is C++20|CMakeLists.txt|s/^set(CMAKE_CXX_STANDARD [0-9]*)$/set(CMAKE_CXX_STANDARD 20)/" \
        "README's test timeout|README.md gives the test timeout's default as '999'|README.md|s/seconds ([0-9]* by default/seconds (999 by default/"
}
# The other statements the documents make, against what they state.
section_statements() {
    documents_copy
    docs_cases \
        "README's line lengths|does not say that the two lines are|README.md|s/lines are [0-9]* and [0-9]* characters/lines are 1 and 2 characters/" \
        "a test README names that the build lacks|names the test mancala-board.nosuch|README.md|s/\`mancala-board.cli\`/\`mancala-board.nosuch\`/" \
        "an autopkgtest that may exit 77 not skippable|tests that exit 77 where strace cannot trace: strace|debian/tests/control|/^ skippable,$/d"
}
# NEWS's heading, against the version and debian/changelog; the changelog's entries.
section_news() {
    documents_copy
    docs_cases \
        "NEWS for another version|NEWS begins with|NEWS|0,/^\* Noteworthy changes in release [0-9.]*/s/release [0-9.]*/release 0.0.1/" \
        "NEWS dated unlike debian/changelog|debian/changelog's entry|NEWS|0,/^\(\* Noteworthy changes in release [^ ]*\) ([^)]*)/s//\1 (1999-01-01)/" \
        "a second changelog entry for a version|debian/changelog has two entries for|debian/changelog|0,/^ -- /{H;/^ -- /!d;x;s/^\n//;s/\$/\n/;p;s/\n\$//}"
}
# The tarball's modes, and its refusal of a dirty checkout.
section_tarball() {
    command -v git >/dev/null || skip "the tarball checks: git is not installed (Debian: git)"
    git=(git -c user.name=test -c user.email=test@example.invalid -c init.defaultBranch=main)
    # The tarball: made from a clean checkout with git archive's default modes,
    # 664 and 775, as gbp export-orig makes it, whatever the umask and even when
    # the checkout's git config sets another tar.umask; and refused for a dirty
    # checkout.
    dist=$tmp/dist
    mkdir -p "$dist/bin"
    printf 'text\n' >"$dist/file"
    printf '#!/bin/sh\n' >"$dist/bin/script"
    chmod 755 "$dist/bin/script"
    (cd "$dist" && "${git[@]}" init -q && "${git[@]}" config tar.umask 0022 && "${git[@]}" add -A && "${git[@]}" commit -qm fixture)
    make_tarball() { (umask 077 && cmake -D SOURCE_DIR="$dist" -D TARBALL="$tmp/fixture-1.tar.gz" -P "$src/cmake/dist.cmake"); }
    accepts "tarball of a clean checkout" make_tarball
    bad=$(tar -tvzf "$tmp/fixture-1.tar.gz" 2>&1 | awk '$1 != "drwxrwxr-x" && $1 != "-rw-rw-r--" && $1 != "-rwxrwxr-x"')
    [ -z "$bad" ] || fail "tarball: entries whose modes are not 664 or 775 under umask 077 and tar.umask 0022: $bad"
    rm -f "$tmp/fixture-1.tar.gz"
    printf 'changed\n' >>"$dist/file"
    rejects "tarball of a dirty checkout" "uncommitted changes" make_tarball
    [ ! -e "$tmp/fixture-1.tar.gz" ] || fail "tarball of a dirty checkout: a tarball was made"
}

case $section in
    harness) section_harness ;;
    binaries) section_binaries ;;
    end-to-end) section_end_to_end ;;
    end-to-end-strace) section_end_to_end_strace ;;
    files) section_files ;;
    layout) section_layout ;;
    readme) section_readme ;;
    documents) section_documents ;;
    commands) section_commands ;;
    page) section_page ;;
    facts) section_facts ;;
    statements) section_statements ;;
    news) section_news ;;
    tarball) section_tarball ;;
    *) echo "no section '$section'; give harness, binaries, end-to-end, end-to-end-strace, files, layout, readme, documents, commands, page, facts, statements, news or tarball"; exit 2 ;;
esac
finish
