#!/usr/bin/env bash
# End to end: a tolvo whose engine does not start never shows its main
# window, leaves its settings file as it was and ends with status 0.
# usage: start_fails_test.sh TOLVO-ENGINE-FAILS WITH-X WITH-HOME
set -eu
tolvo=$1 with_x=$2 with_home=$3
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"
printf '{"settings": {"sip-port": "5999x", "auto-register": 1}}' >"$tmp/home/.tolvo.conf"
cp "$tmp/home/.tolvo.conf" "$tmp/before"

fail() { echo "FAIL: $*"; cat "$tmp/stdout"; exit 1; }
timeout 60 "$with_home" "$tmp/home" -- "$with_x" -- bash -c '
  "$1" >"$2/stdout" 2>&1 &
  pid=$!
  shown=0
  while kill -0 $pid 2>/dev/null; do
    xdotool search --onlyvisible --name "^TOLVO - Kerrow SIP Phone\$" >/dev/null 2>&1 && shown=1
    sleep 0.05
  done
  wait $pid; status=$?
  [ $shown = 0 ] || { echo "main window shown"; exit 1; }
  exit $status
' run "$tolvo" "$tmp" || fail "status $?"
tail -c 27 "$tmp/stdout" | cmp -s - <(printf 'pjsua_create failed.\nDone.\n') ||
  fail "no \"pjsua_create failed.\" before \"\\nDone.\\n\""
cmp -s "$tmp/before" "$tmp/home/.tolvo.conf" || fail "settings file written"
grep -q "Using port" "$tmp/stdout" && fail "start-up went on"
echo "engine failure path ok"
