# Shell helpers for the tests that drive programs on a private X server
# (with-x). Sourced; a script may define its own fail() after sourcing.

# fail MESSAGE...: ends the test with MESSAGE on standard error.
fail() { echo "FAIL: $*" >&2; exit 1; }

# wait_until SECONDS COMMAND...: runs COMMAND (its output discarded) every
# 0.1 s until it succeeds; status 1 when it did not within SECONDS * 10 tries.
wait_until() {
  local tries=$(($1 * 10)); shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# gone PID: the process has ended.
gone() { ! kill -0 "$1" 2>/dev/null; }

# icon_window CLASS: prints the window of CLASS embedded in the tray (a
# visible one of icon size; menus and tooltips are larger).
icon_window() {
  local w
  for w in $(xdotool search --onlyvisible --class "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$HEIGHT" -le 40 ] && [ "$WIDTH" -le 40 ] && { echo "$w"; return 0; }
  done
  return 1
}
