#!/usr/bin/env bash
# A build of tolvo whose embedded UI stream is damaged stops before any
# window or settings: the warning "Unable to decompress UI." and status 1.
# usage: damaged_ui_test.sh TOLVO-VARIANT WITH-X WITH-HOME
set -u
tolvo=$1 with_x=$2 with_home=$3
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$tmp/stdout"; echo "--- stderr"; cat "$tmp/stderr"; exit 1; }

timeout 60 "$with_home" "$tmp/home" -- "$with_x" -- "$tolvo" >"$tmp/stdout" 2>"$tmp/stderr"
status=$?
[ "$status" = 1 ] || fail "exit status $status, not 1"
grep -q "WARNING \*\*: .*Unable to decompress UI\.$" "$tmp/stderr" || fail "no decompression warning"
[ ! -s "$tmp/stdout" ] || fail "output on stdout"
[ -z "$(ls -A "$tmp/home")" ] || fail "files written in the home: $(ls -A "$tmp/home")"
echo "damaged UI refused"
