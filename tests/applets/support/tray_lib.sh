# Shell helpers for the applets' tray tests, run by with-x --tray inside the
# sandbox. Sourced; each helper fails the test through fail() (x_lib.sh).

. "$(dirname "${BASH_SOURCE[0]}")/../../harness/x_lib.sh"

# The visible pop-up menu of CLASS; sets MENU_X MENU_Y MENU_W MENU_H.
menu_window() {
  local w
  for w in $(xdotool search --onlyvisible --class "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$HEIGHT" -gt 40 ]; then
      MENU_X=$X MENU_Y=$Y MENU_W=$WIDTH MENU_H=$HEIGHT
      return 0
    fi
  done
  return 1
}

no_menu() { ! menu_window "$1"; }

# click_icon CLASS BUTTON
click_icon() {
  local icon; icon=$(icon_window "$1") || fail "no $1 icon in the tray"
  xdotool mousemove --window "$icon" 15 15 click "$2"
}

# open_menu CLASS: right-click on the icon and wait for the menu.
open_menu() {
  click_icon "$1" 3
  wait_until 10 menu_window "$1" || fail "the $1 menu did not open"
  sleep 0.3
}

# click_item CLASS N COUNT: clicks item N (from 1) of a menu of COUNT items.
click_item() {
  local y=$((MENU_Y + 3 + (MENU_H - 6) * (2 * $2 - 1) / (2 * $3)))
  xdotool mousemove $((MENU_X + MENU_W / 2)) "$y"
  sleep 0.3
  xdotool click 1
  wait_until 10 no_menu "$1" || fail "the $1 menu did not close"
}

# icon_measure FILE CLASS FX: an ImageMagick fx value over the icon's area
# of a screenshot, e.g. mean.g-mean.r.
icon_measure() {
  local icon; icon=$(icon_window "$2") || fail "no $2 icon"
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  convert "$1" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -format "%[fx:$3]" info:
}

# tinted FILE CLASS COLOUR: the icon is clearly green, red, or warm (more red
# than blue, as the star of the running keyboard), not warm ("neutral"), or
# purple.
tinted() {
  local fx=mean.g-mean.r
  case $3 in warm|neutral) fx=mean.r-mean.b ;; purple) fx=mean.b-mean.g ;; esac
  awk -v t="$(icon_measure "$1" "$2" "$fx")" -v want="$3" 'BEGIN {
    if (want == "green") exit !(t > 0.1)
    if (want == "red") exit !(t < -0.1)
    if (want == "warm") exit !(t > 0.04)
    if (want == "purple") exit !(t > 0.1)
    exit !(t < 0.02)
  }'
}

# shows FILE CLASS COLOUR: waits up to 10 s for a screenshot (kept in FILE)
# in which the icon is of COLOUR.
shot_tinted() { import -window root "$1" && tinted "$@"; }
shows() { wait_until 10 shot_tinted "$@"; }

# has_call LINE: the fake commands logged LINE.
has_call() { grep -qxF -- "$1" "$FAKE_LOG"; }
