#!/usr/bin/env bash
# zunder-tray in a real tray: left clicks hide and show the player, the menu
# opens on a right click, offers Pause while aplay plays, and its items run.
# Screenshots go to OUT_DIR.
# Usage: tray_test.sh ZUNDER_TRAY OUT_DIR
set -eu
. "$(dirname "$0")/../support/tray_lib.sh"
applet=$1 out=$2
(exec -a aplay "$SANDBOX_DIR/procs/aplay" 1000) & player=$!

"$applet" & pid=$!
trap 'kill $pid $player 2>/dev/null || true' EXIT
wait_until 15 icon_window zunder-tray >/dev/null || fail "icon not embedded"
shows "$out/zunder-tray-icon.png" zunder-tray purple || fail "icon does not show the player's picture"

click_icon zunder-tray 1
wait_until 10 has_call "end zunder -b" || fail "the first left click did not hide the player"
click_icon zunder-tray 1
wait_until 10 has_call "end zunder " || fail "the second left click did not show the player"

# Quit Zunder, Next track, Previous track, Pause.
open_menu zunder-tray
import -window root "$out/zunder-tray-menu.png"
click_item zunder-tray 2 4
wait_until 10 has_call "end zunder -s next" || fail "Next track did not run"

open_menu zunder-tray
click_item zunder-tray 4 4
wait_until 10 has_call "end zunder -s pause" || fail "Pause did not run"

kill $pid
wait $pid 2>/dev/null || true
trap - EXIT
kill $player
echo "zunder-tray tray ok"
