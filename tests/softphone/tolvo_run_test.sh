#!/usr/bin/env bash
# End to end: tolvo starts on a private X server with a tray and a throwaway
# home; its main window and tray icon appear; clicks on the tray icon hide
# and show the window; closing the window ends the program with status 0.
# usage: tolvo_run_test.sh TOLVO WITH-X WITH-HOME SCREENSHOT CLOSE-WINDOW OUTDIR
set -eu
tolvo=$1 with_x=$2 with_home=$3 screenshot=$4 close_window=$5 outdir=$6
mkdir -p "$outdir"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
# A home as a desktop session has it (GTK keeps its recent files there).
mkdir -p "$tmp/home/.local/share"

export TOLVO SCREENSHOT CLOSE_WINDOW OUTDIR TMP X_LIB
TOLVO=$tolvo SCREENSHOT=$screenshot CLOSE_WINDOW=$close_window OUTDIR=$outdir TMP=$tmp
X_LIB=$(cd "$(dirname "$0")/../harness" && pwd)/x_lib.sh

timeout 90 "$with_home" "$tmp/home" -- "$with_x" --tray --size 800x600x24 -- bash -c '
  set -eu
  . "$X_LIB"
  visible() { xdotool search --onlyvisible --name "^TOLVO - Kerrow SIP Phone\$" >/dev/null 2>&1; }
  hidden() { ! visible; }

  "$TOLVO" >"$TMP/stdout" 2>"$TMP/stderr" &
  pid=$!
  wait_until 30 visible || fail "main window did not appear"
  win=$(xdotool search --onlyvisible --name "^TOLVO - Kerrow SIP Phone\$" | head -n 1)

  # The tray icon: trayer embeds it; find it as the tray window shows red.
  tray=$(xdotool search --onlyvisible --class trayer | head -n 1)
  icon_ok() {
    "$SCREENSHOT" "$TMP/tray.png" "$tray" 2>/dev/null || return 1
    red=$(convert "$TMP/tray.png" -fx "(r>0.6&&g<0.35&&b<0.35)?1:0" -format "%[fx:mean*w*h]" info:)
    [ "${red%.*}" -ge 100 ]
  }
  wait_until 30 icon_ok || fail "no red telephone icon in the tray"
  sleep 0.5
  "$SCREENSHOT" "$OUTDIR/tolvo_started.png"

  eval "$(xdotool getwindowgeometry --shell "$tray")"
  cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
  xdotool mousemove "$cx" "$cy" click 1
  wait_until 30 hidden || fail "tray click did not hide the main window"
  "$SCREENSHOT" "$OUTDIR/tolvo_hidden.png"
  xdotool mousemove "$cx" "$cy" click 1
  wait_until 30 visible || fail "second tray click did not show the main window"

  "$CLOSE_WINDOW" "$win"
  status=0
  wait_until 30 gone $pid || { kill $pid; fail "closing the main window did not end tolvo"; }
  wait $pid || status=$?
  [ "$status" = 0 ] || { cat "$TMP/stderr"; fail "exit status $status"; }
  printf "\nDone.\n" >"$TMP/done"
  tail -c 7 "$TMP/stdout" | cmp -s - "$TMP/done" || { cat "$TMP/stdout"; fail "stdout does not end in \\nDone.\\n"; }
  if grep -E "CRITICAL|WARNING" "$TMP/stderr"; then fail "GTK warnings on stderr"; fi
  echo "tolvo run ok"
'
