#!/usr/bin/env bash
# Run in a fresh system by the trixie gate, as root: the checkout unpacked
# from /share/checkout.tar, the README's prerequisites line (without sudo),
# its build-and-run and test commands, as a newcomer runs them; then the
# gates of .ci/run named in OTHERS, from that release.
set -euo pipefail
mkdir /root/mancala-board
# Root's own, whoever made the checkout: git refuses a repository that
# another user owns.
tar -C /root/mancala-board --no-same-owner -xf /share/checkout.tar
cd /root/mancala-board
lines=$(bash .ci/readme.sh prerequisites build-and-run tests)
while IFS= read -r line; do
    echo "== the README, as a newcomer (root): $line"
    eval "${line//sudo /}" </dev/null
done <<<"$lines"
# shellcheck disable=SC2086 # one word a gate
bash .ci/run ${OTHERS:?}
