#!/usr/bin/env bash
# The real vantory-lite on a private X server with a tray: the hot key pops
# up the history menu with or without Num Lock, and the preferences dialog,
# reached through the tray icon's menu, moves the grab to a new key on Apply.
# The program reads its icon and preferences definition from fixed folders
# under /usr/share: a private mount namespace overlays the tree's copies.
#   program_test.sh WITH_X WITH_HOME PROGRAM PROBE SOURCE_DIR OUT_DIR
set -eu
with_x=$1 with_home=$2 program=$3 probe=$4 src=$5 out=$6

if [ "${7:-}" != scenario ]; then
  rm -rf "$out"; mkdir -p "$out/home/.config" "$out/data/pixmaps" "$out/data/vantory-lite"
  cp "$src/vantory-lite.png" "$out/data/pixmaps/"
  cp "$src/vantory-properties.ui" "$out/data/vantory-lite/"
  exec unshare -m --propagation private bash -c '
    set -e
    mount -t overlay overlay -o lowerdir="$6/data":/usr/share /usr/share
    "$2" "$6/home" -- "$1" --tray -- bash "$0" "$@" scenario
  ' "$0" "$@"
fi

. "$(dirname "$0")/../harness/x_lib.sh"
key_taken() { ! "$probe" "$1" "$2" >/dev/null; }
key_free() { "$probe" "$1" "$2" >/dev/null; }
# Visible pop-up (override-redirect) windows of the program.
popups() {
  local n=0 w
  for w in $(xdotool search --onlyvisible --class vantory-lite 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && n=$((n + 1))
  done
  echo "$n"
}
popup_shown() { [ "$(popups)" -gt 0 ]; }
popup_gone() { [ "$(popups)" -eq 0 ]; }
hot_key_pops_menu() {
  xdotool key "$1"
  wait_until 5 popup_shown || fail "no menu after $1"
  [ -z "${2:-}" ] || import -window root "$2"
  xdotool key Escape
  wait_until 5 popup_gone || fail "menu did not close"
}

"$program" >"$out/program.log" 2>&1 & pid=$!
trap 'status=$?; kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; exit $status' EXIT
ctrl_alt=0xC

wait_until 10 key_taken c $ctrl_alt || fail "Ctrl+Alt+c not grabbed"
hot_key_pops_menu ctrl+alt+c "$out/history-menu.png"
xdotool key Num_Lock
hot_key_pops_menu ctrl+alt+c
xdotool key Num_Lock

# Preferences through the tray icon's action menu.
icon=$(icon_window vantory-lite) || fail "no tray icon"
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
wait_until 5 popup_shown || fail "no action menu"
xdotool key Down Return
wait_until 5 xdotool search --onlyvisible --name "Clipboard Manager Preferences" ||
  fail "no preferences dialog"
dialog=$(xdotool search --onlyvisible --name "Clipboard Manager Preferences" | head -n 1)
sleep 0.3
import -window "$dialog" "$out/preferences-dialog.png"

# A new key typed into the entry, applied with Return.
xdotool windowfocus --sync "$dialog"
xdotool key alt+k ctrl+a
xdotool type --delay 20 '<Ctrl><Alt>v'
xdotool key Return
wait_until 5 bash -c '! xdotool search --onlyvisible --name "Clipboard Manager Preferences"' ||
  fail "dialog still open after Apply"

wait_until 5 key_free c $ctrl_alt || fail "old grab kept"
key_taken v $ctrl_alt || fail "new key not grabbed"
prefs=$HOME/.config/vantorylite/prefs
[ "$(stat -c %s "$prefs")" = 44 ] || fail "prefs file size $(stat -c %s "$prefs")"
[ "$(tail -c 12 "$prefs")" = '<Ctrl><Alt>v' ] || fail "prefs key '$(tail -c 12 "$prefs")'"

hot_key_pops_menu ctrl+alt+v "$out/history-menu-new-key.png"

# About, twice: one dialog, presented again.
about_window() { xdotool search --onlyvisible --name "About Vantory-Lite" | head -n 1 | grep .; }
open_about() {
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
  wait_until 5 popup_shown || fail "no action menu"
  xdotool key Down Down Return
  wait_until 5 about_window || fail "no about dialog"
}
open_about
about=$(about_window)
sleep 0.3
import -window "$about" "$out/about-dialog.png"
xdotool windowfocus --sync "$about" key Escape
wait_until 5 bash -c '! xdotool search --onlyvisible --name "About Vantory-Lite"' ||
  fail "about dialog not closed"
open_about
[ "$(about_window)" = "$about" ] || fail "a second about dialog"

xdotool key ctrl+alt+c
sleep 1
popup_gone || fail "old key still pops the menu"
! grep -q 'Binding' "$out/program.log" || fail "$(cat "$out/program.log")"
echo "program hot key ok"
