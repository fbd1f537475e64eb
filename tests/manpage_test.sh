#!/bin/sh
# The manual page must render without a single warning from groff and pass
# mandoc's linter without a message.
# Usage: manpage_test.sh PAGE
page=$1

for tool in groff mandoc; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (Debian: groff-base, mandoc)"
        exit 77
    fi
done

status=0
for check in "groff -man -ww -z" "mandoc -Tlint"; do
    # Word splitting of $check is intended: it is a command and its options.
    # shellcheck disable=SC2086
    report=$($check "$page" 2>&1) || status=1
    if [ -n "$report" ]; then
        printf '%s reports:\n%s\n' "$check" "$report"
        status=1
    fi
done
exit "$status"
