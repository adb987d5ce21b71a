#!/usr/bin/env bash
# End to end: tolvo with a throwaway home writes its settings file at exit,
# reads it at the next start, keeps each unparsable file under a numbered
# .bad name, and appends to the activity log across runs. A symlinked file
# stays a link, a read-only home with a writable file gets it rewritten in
# place, and a FIFO at the log's path does not block the start.
# usage: settings_run_test.sh TOLVO WITH-X WITH-HOME CLOSE-WINDOW DATA-DIR
set -eu
tolvo=$1 with_x=$2 with_home=$3 close_window=$4 data=$5
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
mkdir -p "$home"
conf=$home/.tolvo.conf log=$home/tolvo-activity.log

fail() { echo "FAIL: $*"; exit 1; }

# An unknown key is dropped when the file is written: what a run leaves
# then differs from what it found, and is shorter.
add_unknown_key() {
  sed -i 's/^\t"settings":\t{$/&\n\t\t"unknown-key":\t"dropped at exit",/' "$1"
  grep -q unknown-key "$1" || fail "test set-up: no unknown key added"
}

# One run: start, wait for the main window, close it, expect status 0.
run_tolvo() {
  timeout 60 ${wrap:-} "$with_home" "$home" -- "$with_x" --size 800x600x24 -- bash -c '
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

# A second unparsable file keeps the first copy and is kept beside it.
printf '{"second"' >"$conf"
run_tolvo
[ "$(cat "$conf.bad")" = '{"accounts": [' ] || fail "the first .bad copy was replaced"
[ "$(cat "$conf.bad.1")" = '{"second"' ] || fail "second unparsable file not kept as .bad.1"
cmp "$conf" "$data/first_start.conf" || fail "defaults not written after the second file"
rm "$conf.bad" "$conf.bad.1"

# A FIFO at the log's path: the start does not block, the log is off.
# What a killed save left is gone after the run.
cp "$tmp/expected.conf" "$conf"
rm "$log"; mkfifo "$log"
printf '{"half a sa' >"$conf.tmp"
run_tolvo
[ ! -e "$conf.tmp" ] || fail "the temporary file of a killed save is left"
grep -qxF "Activity log $log is not a regular file; the log is off for this run." "$tmp/stdout" ||
  { cat "$tmp/stdout"; fail "no line refusing the FIFO"; }
[ -p "$log" ] || fail "the FIFO was replaced"
cmp "$conf" "$tmp/expected.conf" || fail "settings changed with a FIFO as log"
rm "$log"

# A symbolic link, as dotfiles set-ups make it: the link stays, the target
# gets the content.
mkdir "$home/dotfiles"
cp "$data/first_start.conf" "$home/dotfiles/tolvo.conf"
sed -i 's/"call-timeout":\t"15"/"call-timeout":\t"25"/' "$home/dotfiles/tolvo.conf"
cp "$home/dotfiles/tolvo.conf" "$tmp/linked.conf"
add_unknown_key "$home/dotfiles/tolvo.conf"
rm "$conf"; ln -s dotfiles/tolvo.conf "$conf"
run_tolvo
[ -L "$conf" ] && [ "$(readlink "$conf")" = dotfiles/tolvo.conf ] || fail "the link was replaced"
cmp "$home/dotfiles/tolvo.conf" "$tmp/linked.conf" || fail "the target does not hold the settings"
[ "$(ls -A "$home/dotfiles")" = tolvo.conf ] || fail "left in dotfiles: $(ls -A "$home/dotfiles")"
rm "$conf"; rm -r "$home/dotfiles"

# A home that takes no new file (mounted read-only in a namespace of this
# test) with the settings file writable through a mount of its own.
cp "$data/first_start.conf" "$tmp/writable.conf"
sed -i 's/"max-calls":\t"4"/"max-calls":\t"6"/' "$tmp/writable.conf"
cp "$tmp/writable.conf" "$tmp/expected_in_place.conf"
add_unknown_key "$tmp/writable.conf"
touch "$conf"
ls -A "$home" >"$tmp/home_before"
cat >"$tmp/ro_home" <<EOF
#!/bin/sh
mount --bind "$home" "$home" && mount -o remount,bind,ro "$home" &&
  mount --bind "$tmp/writable.conf" "$conf" && exec "\$@"
EOF
chmod +x "$tmp/ro_home"
ns=
for try in "unshare -m" "unshare -rm"; do
  if $try --propagation private true 2>/dev/null; then ns=$try; break; fi
done
if [ -n "$ns" ]; then
  wrap="$ns --propagation private $tmp/ro_home"
  run_tolvo
  wrap=
  grep -q "could not be written" "$tmp/stdout" && { cat "$tmp/stdout"; fail "not written in place"; }
  cmp "$tmp/writable.conf" "$tmp/expected_in_place.conf" || fail "in-place file differs"
  ls -A "$home" | cmp -s - "$tmp/home_before" || fail "new files in the read-only home"
else
  # The unit tests cover the same with permissions.
  echo "SKIP: read-only home: no mount namespace here"
fi
echo "settings run ok"
