#!/usr/bin/env bash
# End to end: vantory-lite on a private X server with a tray, next to real
# selection owners (xclip, xsel), with a throwaway home. The fixed icon path
# is served from a private mount namespace, so nothing outside this test
# sees it.
#   e2e_test.sh run|saved|missing-icon|fifo-prefs|fifo-history|killed-saves PROGRAM ICON WITH_X WITH_HOME SCREENSHOT OUTDIR
set -u
mode=$1 prog=$2 icon=$3 with_x=$4 with_home=$5 screenshot=$6 out=$7

if [ "${E2E_INSIDE:-}" != 1 ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/vantory-e2e.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/pixmaps" "$tmp/home/.config"
  [ "$mode" != missing-icon ] && cp "$icon" "$tmp/pixmaps/vantory-lite.png"
  E2E_INSIDE=1 E2E_TMP=$tmp unshare -m --propagation private -- bash -c '
    mount --bind "$E2E_TMP/pixmaps" /usr/share/pixmaps || exit 1
    exec "$0" "$@"' "$with_home" "$tmp/home" -- "$with_x" --tray -- "$0" "$@"
  exit $?
fi

# Inside: own X server, tray, home and icon folder.
tmp=$E2E_TMP
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
. "$(dirname "$0")/../harness/x_lib.sh"
fail() { echo "FAIL: $*" >&2; entries | sed "s/^/  entry: /" >&2; sed 's/^/  vantory-lite: /' "$tmp/err.log" >&2; exit 1; }

history_file=$HOME/.config/vantorylite/history
# Prints the entries of the history file, one per line.
entries() {
  [ -f "$history_file" ] || return 0
  python3 - "$history_file" <<'PY'
import struct, sys
try:
    data = open(sys.argv[1], 'rb').read()
except OSError:
    sys.exit(0)
pos = 1
for _ in range(data[0] if data else 0):
    (n,) = struct.unpack_from('<I', data, pos)
    print(data[pos + 4:pos + 4 + n].decode())
    pos += 4 + n
PY
}
served_is() { [ "$(timeout 3 xclip -o -selection "$1" 2>/dev/null)" = "$2" ]; }
newest_is() { [ "$(entries | head -n 1)" = "$1" ]; }

served_none() { ! timeout 3 xclip -o -selection "$1" >/dev/null 2>&1; }
# More than one window of the program: a menu is up beside the tray icon.
menu_open() { [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)" -gt 1 ]; }
# write_files SAVE_HISTORY ENTRY...: a prefs file and a history file.
write_files() {
  mkdir -p "$HOME/.config/vantorylite"
  python3 - "$HOME/.config/vantorylite" "$@" <<'PY'
import struct, sys
folder, save, entries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
key = b"<Ctrl><Alt>c"
open(folder + "/prefs", "wb").write(struct.pack("<6iQ", 20, 35, 1, 1, 1, save, len(key)) + key)
data = bytes([len(entries)])
for e in entries:
    data += struct.pack("<I", len(e.encode())) + e.encode()
open(folder + "/history", "wb").write(data)
PY
}

if [ "$mode" = saved ]; then
  # Saving on: the saved newest entry is offered on the owner-less selections.
  write_files 1 'saved newest' 'saved older'
  "$prog" 2>"$tmp/err.log" & app=$!; pids+=($app)
  wait_until 10 served_is clipboard 'saved newest' || fail "saved entry served on CLIPBOARD"
  wait_until 10 served_is primary 'saved newest' || fail "saved entry served on PRIMARY"
  printf 'fresh' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & c=$!; pids+=($c)
  # PRIMARY still holds the saved newest entry, which stays in front.
  in_order() { [ "$(entries | tr '\n' '|')" = "$1" ]; }
  wait_until 10 in_order 'saved newest|fresh|saved older|' || fail "new copy added to the saved ones"

  kill "$app" "$c"; wait "$app" "$c" 2>/dev/null

  # Saving off: the file is neither read nor changed.
  write_files 0 'not read'
  before=$(od -An -tx1 "$history_file")
  "$prog" 2>"$tmp/err.log" & app=$!; pids+=($app)
  sleep 1.5
  served_none clipboard || fail "an unread history was offered"
  printf 'unsaved' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & c=$!; pids+=($c)
  sleep 1.5
  [ "$(od -An -tx1 "$history_file")" = "$before" ] || fail "history file changed with saving off"
  echo "saved history ok"
  exit 0
fi

if [ "$mode" = fifo-prefs ] || [ "$mode" = fifo-history ]; then
  # A FIFO where a file should be: start-up goes on at once and copies
  # still enter the history.
  fifo=$HOME/.config/vantorylite/${mode#fifo-}
  mkdir -p "$(dirname "$fifo")" && mkfifo "$fifo"
  "$prog" 2>"$tmp/err.log" & app=$!; pids+=($app)
  wait_until 5 icon_window vantory-lite || fail "no tray icon within 5 s"
  write_warning="Can't write file $HOME/.config/vantorylite/history!"
  # added N: N texts have gone into the history.
  if [ "$mode" = fifo-prefs ]; then
    added() { [ "$(entries | wc -l)" = "$1" ]; }
  else
    added() { [ "$(grep -cF "$write_warning" "$tmp/err.log")" = "$1" ]; }
  fi
  for text in one two; do
    printf '%s' "$text" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & c=$!; pids+=($c)
    wait_until 10 added $([ "$text" = one ] && echo 1 || echo 2) || fail "'$text' added"
  done
  kill "$c"; wait "$c" 2>/dev/null
  wait_until 10 served_is clipboard two || fail "clipboard taken over"
  # The older entry, chosen from the menu, comes from the history in memory.
  win=$(icon_window vantory-lite)
  xdotool mousemove --window "$win" 8 8 click 1
  wait_until 10 menu_open || fail "history menu"
  sleep 0.5
  "$screenshot" "$out/clipboard-$mode.png"
  xdotool key Down Down Down Return
  wait_until 10 served_is clipboard one || fail "older entry chosen"
  [ -p "$fifo" ] || fail "the FIFO was replaced"
  echo "$mode ok"
  exit 0
fi

if [ "$mode" = killed-saves ]; then
  # The program is killed in the middle of saving a big history, again and
  # again: at most one temporary file is ever left next to the history.
  folder=$HOME/.config/vantorylite
  mkdir -p "$folder"
  python3 - "$folder/history" <<'PY'
import struct, sys
data = bytes([16])
for i in range(16):
    e = bytes([ord('a') + i]) * (1 << 20)
    data += struct.pack("<I", len(e)) + e
open(sys.argv[1], "wb").write(data)
PY
  caught=0
  for round in $(seq 8); do
    "$prog" 2>"$tmp/err.log" & app=$!; pids+=($app)
    printf 'round %s' "$round" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & c=$!; pids+=($c)
    # Kill as soon as a save has begun: some name other than "history" shows.
    timeout 10 python3 - "$folder" "$app" <<'PY' || fail "round $round: no save seen"
import os, signal, sys
folder, app = sys.argv[1], int(sys.argv[2])
while not set(os.listdir(folder)) - {"history"}:
    pass
os.kill(app, signal.SIGKILL)
PY
    wait "$app" 2>/dev/null
    kill "$c"; wait "$c" 2>/dev/null
    left=$(ls "$folder" | tr '\n' ' ')
    case $left in
      "history ") ;;
      "history history.tmp ") caught=$((caught + 1)) ;;
      *) fail "round $round left: $left" ;;
    esac
  done
  [ "$caught" -gt 0 ] || fail "no kill landed during a save"
  [ "$(entries | wc -l)" -ge 16 ] || fail "history damaged: $(entries | wc -l) entries"
  echo "killed saves ok ($caught of 8 caught part-way)"
  exit 0
fi

"$prog" 2>"$tmp/err.log" &
app=$!
pids+=($app)

if [ "$mode" = missing-icon ]; then
  # The error dialog comes up; OK ends the program with status 1.
  wait_until 10 xdotool search --onlyvisible --pid "$app" || fail "error dialog"
  dialog=$(xdotool search --onlyvisible --pid "$app" | head -n 1)
  "$screenshot" "$out/clipboard-missing-icon.png"
  sleep 0.3
  xdotool windowfocus "$dialog" key Return
  wait_until 5 gone "$app" || fail "still running after OK"
  wait "$app"; status=$?
  [ "$status" = 1 ] || fail "exit status $status, expected 1"
  grep -q "Cannot load icon. Is the software properly installed?" "$tmp/err.log" ||
    fail "no warning about the icon"
  echo "missing icon ok"
  exit 0
fi

wait_until 10 icon_window vantory-lite || fail "tray icon"
win=$(icon_window vantory-lite)
# The icon was loaded once; its file going away later must not matter.
rm -f "$tmp/pixmaps/vantory-lite.png"

# A copy to CLIPBOARD by another client lands in the history file.
printf 'first copy' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
clip=$!; pids+=($clip)
wait_until 10 newest_is 'first copy' || fail "clipboard text in the history file"

# A PRIMARY selection by another client, newest first.
printf 'second\tcopy' | xsel --primary --input --nodetach &
sel=$!; pids+=($sel)
wait_until 10 newest_is $'second\tcopy' || fail "primary text in the history file"
[ "$(entries | sed -n 2p)" = 'first copy' ] || fail "older entry missing: $(entries)"

# The owners go away; the texts are still served, now by vantory-lite.
kill "$clip" "$sel"; wait "$clip" "$sel" 2>/dev/null
wait_until 10 served_is clipboard 'first copy' || fail "clipboard taken over"
wait_until 10 served_is primary $'second\tcopy' || fail "primary taken over"

# Open the history menu from the icon and look at it.
xdotool mousemove --window "$win" 8 8 click 1
wait_until 10 menu_open || fail "history menu"
sleep 0.5
"$screenshot" "$out/clipboard-menu.png"

# Header, newest entry, then the older one: choose "first copy".
xdotool key Down Down Down Return
wait_until 10 served_is clipboard 'first copy' || fail "chosen entry on CLIPBOARD"
wait_until 10 served_is primary 'first copy' || fail "chosen entry on PRIMARY"
wait_until 10 newest_is 'first copy' || fail "chosen entry at the head"
[ "$(entries | wc -l)" = 2 ] || fail "history after choosing: $(entries)"

mode_of() { stat -c %a "$1"; }
[ "$(mode_of "$history_file")" = 600 ] || fail "history file mode $(mode_of "$history_file")"
[ "$(mode_of "$HOME/.config/vantorylite")" = 700 ] || fail "folder mode"

# Quit from the action menu.
sleep 0.3
xdotool mousemove --window "$win" 8 8 click 3
sleep 0.5
xdotool key Down Down Down Return
wait_until 5 gone "$app" || fail "still running after Quit"
wait "$app"; status=$?
[ "$status" = 0 ] || fail "exit status $status after Quit"
[ ! -e "$HOME/.config/vantorylite/prefs" ] || fail "prefs written without Apply"
echo "end to end ok"
