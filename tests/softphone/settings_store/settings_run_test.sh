#!/usr/bin/env bash
# End to end: tolvo with a throwaway home writes its settings file at exit,
# reads it at the next start, keeps an unparsable file as .bad, and appends
# to the activity log across runs.
# usage: settings_run_test.sh TOLVO WITH-X WITH-HOME CLOSE-WINDOW DATA-DIR
set -eu
tolvo=$1 with_x=$2 with_home=$3 close_window=$4 data=$5
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
mkdir -p "$home"
conf=$home/.tolvo.conf log=$home/tolvo-activity.log

fail() { echo "FAIL: $*"; exit 1; }

# One run: start, wait for the main window, close it, expect status 0.
run_tolvo() {
  timeout 60 "$with_home" "$home" -- "$with_x" --size 800x600x24 -- bash -c '
    set -eu
    "$1" >"$2/stdout" 2>"$2/stderr" &
    pid=$!
    win=
    for _ in $(seq 150); do
      win=$(xdotool search --onlyvisible --name "^TOLVO - Kerrow SIP Phone\$" 2>/dev/null | head -n 1) || true
      [ -n "$win" ] && break
      sleep 0.1
    done
    [ -n "$win" ] || { kill $pid; echo "main window did not appear"; exit 1; }
    "$3" "$win"
    wait $pid
  ' run "$tolvo" "$tmp" "$close_window" || { cat "$tmp/stdout" "$tmp/stderr"; fail "run failed"; }
}

# First start: the defaults, written owner-only, byte for byte.
run_tolvo
grep -qxF "Config file location: $conf" "$tmp/stdout" || fail "no location line"
cmp "$conf" "$data/first_start.conf" || fail "first start file differs from first_start.conf"
[ "$(stat -c %a "$conf")" = 600 ] || fail "mode $(stat -c %a "$conf")"
[ ! -e "$log" ] || fail "activity log written while off"

# With the activity log on: two runs append two pairs of lines, and the
# settings come back unchanged.
sed -i 's/"activity-log":\t0/"activity-log":\t1/' "$conf"
chmod 644 "$conf"
cp "$conf" "$tmp/expected.conf"
run_tolvo
grep -qxF "Activity log file location: $log" "$tmp/stdout" || fail "no log location line"
run_tolvo
cmp "$conf" "$tmp/expected.conf" || fail "settings changed across runs"
[ "$(stat -c %a "$conf")" = 600 ] || fail "mode after rewrite $(stat -c %a "$conf")"
[ "$(stat -c %a "$log")" = 600 ] || fail "log mode $(stat -c %a "$log")"
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  '
[ "$(wc -l <"$log")" = 4 ] || { cat "$log"; fail "log lines"; }
sed -E "s/^$stamp//" "$log" >"$tmp/events"
printf 'Activity Log opened\nActivity Log closed\nActivity Log opened\nActivity Log closed\n' |
  cmp -s - "$tmp/events" || { cat "$log"; fail "log events"; }
grep -Evq "^$stamp" "$log" && fail "a line without time stamp"

# An unparsable file is kept aside and replaced by the defaults.
printf '{"accounts": [' >"$conf"
run_tolvo
[ "$(cat "$conf.bad")" = '{"accounts": [' ] || fail "unparsable file not kept as .bad"
grep -qF "kept as $conf.bad" "$tmp/stdout" || { cat "$tmp/stdout"; fail "no line about the .bad file"; }
cmp "$conf" "$data/first_start.conf" || fail "defaults not written after an unparsable file"
[ "$(wc -l <"$log")" = 4 ] || fail "log written on the defaults path"
echo "settings run ok"
