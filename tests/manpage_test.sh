#!/bin/sh
# The manual page must render without a single warning from groff and pass
# mandoc's linter without a message.
# Usage: manpage_test.sh PAGE
page=$1

# shellcheck source=/dev/null # need.sh, checked on its own
. "$(dirname "$0")/need.sh"
need groff groff-base
need mandoc mandoc

status=0
# lint COMMAND...: COMMAND must succeed and print nothing.
lint() {
    report=$("$@" 2>&1) && [ -z "$report" ] && return
    printf '%s reports:\n%s\n' "$*" "$report"
    status=1
}
lint groff -man -ww -z "$page"
lint mandoc -Tlint "$page"
exit "$status"
