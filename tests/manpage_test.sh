#!/bin/sh
# The manual page must render without a single warning from groff and pass
# mandoc's linter without a message.
# Usage: manpage_test.sh PAGE
page=$1

# shellcheck source=/dev/null # lib.sh, checked on its own
. "$(dirname "$0")/lib.sh"
need groff groff-base
need mandoc mandoc

# lint COMMAND...: COMMAND must succeed and print nothing.
lint() {
    report=$("$@" 2>&1) && [ -z "$report" ] && return
    fail "$* reports:
$report"
}
lint groff -man -ww -z "$page"
lint mandoc -Tlint "$page"
finish
