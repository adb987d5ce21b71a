#!/usr/bin/env bash
# ketheron in a real tray: the icon turns green at the first tick, the menu
# opens on a right click, and clicked items run (setup, add to start up,
# quit and remove). Screenshots go to OUT_DIR.
# Usage: tray_test.sh KETHERON OUT_DIR
set -eu
. "$(dirname "$0")/../support/tray_lib.sh"
applet=$1 out=$2
export HOME=$SANDBOX_DIR/home FAKE_IPTABLES_LINES=11
mkdir -p "$HOME/.config/autostart"
entry=$HOME/.config/autostart/ketheron.desktop

"$applet" & pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
wait_until 15 icon_window ketheron >/dev/null || fail "icon not embedded"
shows "$out/ketheron-off.png" ketheron red || fail "icon not red at start"
shows "$out/ketheron-on.png" ketheron green || fail "icon not green after a tick"

# Quit & Remove, Setup, Turn OFF, Add to start up.
open_menu ketheron
import -window root "$out/ketheron-menu.png"
click_item ketheron 2 4
wait_until 10 has_call "end bastide " || fail "Firewall Setup did not run bastide"

open_menu ketheron
click_item ketheron 4 4
wait_until 10 test -f "$entry" || fail "Add to start up wrote no entry"

open_menu ketheron
click_item ketheron 1 3
wait_until 10 test ! -e "$entry" || fail "Quit & Remove left the entry"
status=0; wait $pid || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "exit status $status"
echo "ketheron tray ok"
