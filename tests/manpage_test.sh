#!/bin/sh
# The manual page must render without a single warning from groff and pass
# mandoc's linter without a message.
# Usage: manpage_test.sh PAGE
page=$1

# A missing tool skips the test (77), except in CI, where nothing may skip.
for tool in groff mandoc; do
    if ! command -v "$tool" >/dev/null; then
        if [ "${CI:-}" = true ]; then
            echo "FAIL: $tool is not installed (Debian: groff-base, mandoc)"
            exit 1
        fi
        echo "skipped: $tool is not installed (Debian: groff-base, mandoc)"
        exit 77
    fi
done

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
