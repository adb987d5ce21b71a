#!/usr/bin/env bash
# sollimby in a real tray: a left click starts the keyboard through the
# launcher and the next tick shows it; the menu stops it; a left click on a
# running keyboard kills it; Quit ends the applet and removes its entry.
# Screenshots go to OUT_DIR.
# Usage: tray_test.sh SOLLIMBY OUT_DIR
set -eu
. "$(dirname "$0")/../support/tray_lib.sh"
applet=$1 out=$2
# This launcher starts a fake keyboard as well as recording its call.
cat >"$SANDBOX_DIR/bin/lomaxe" <<LAUNCHER
#!/usr/bin/env bash
echo "begin lomaxe \$*" >>"\$FAKE_LOG"
exec -a xvkbd "$SANDBOX_DIR/procs/xvkbd" 1000
LAUNCHER
chmod +x "$SANDBOX_DIR/bin/lomaxe"
mkdir -p /root/.config/autostart /root/Startup
echo "[Desktop Entry]" >/root/.config/autostart/sollimby.desktop
echo "#!/bin/sh" >/root/Startup/sollimby

keyboard_runs() { pidof xvkbd >/dev/null; }
keyboard_gone() { ! keyboard_runs; }

"$applet" & pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
wait_until 15 icon_window sollimby >/dev/null || fail "icon not embedded"
shows "$out/sollimby-stopped.png" sollimby neutral || fail "icon not the plain keyboard at start"

click_icon sollimby 1
wait_until 10 keyboard_runs || fail "a left click did not start the keyboard"
has_call "begin lomaxe " || fail "the launcher was not run"
shows "$out/sollimby-running.png" sollimby warm || fail "icon does not show the running keyboard"

# Stop Lomaxe, Quit.
open_menu sollimby
import -window root "$out/sollimby-menu.png"
click_item sollimby 1 2
wait_until 10 keyboard_gone || fail "Stop Lomaxe left the keyboard running"
shows "$out/sollimby-stopped-again.png" sollimby neutral || fail "icon still shows the keyboard running"

click_icon sollimby 1
wait_until 10 keyboard_runs || fail "the second left click did not start the keyboard"
click_icon sollimby 1
wait_until 10 keyboard_gone || fail "a left click did not stop the keyboard"

open_menu sollimby
click_item sollimby 2 2
status=0; wait $pid || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "exit status $status"
[ ! -e /root/.config/autostart/sollimby.desktop ] || fail "Quit left the autostart entry"
[ -e /root/Startup/sollimby ] || fail "Quit removed the second entry as well"
echo "sollimby tray ok"
