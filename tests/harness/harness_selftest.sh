#!/usr/bin/env bash
# The harness itself: a private Xvfb with a tray, a screenshot that decodes
# to the screen's size, and a throwaway home seen through the user database.
set -eu
with_x=$1 with_home=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

timeout 60 "$with_x" --tray --size 640x480x24 -- bash -c '
  set -eu
  [ -n "$DISPLAY" ]
  xdotool search --class trayer >/dev/null
  "'"$here"'/screenshot" "'"$tmp"'/shot.png"
'
[ "$(identify -format '%wx%h' "$tmp/shot.png")" = 640x480 ] || { echo "screenshot size wrong"; exit 1; }

home=$(timeout 20 "$with_home" "$tmp/home" -- getent passwd "$(id -u)" | cut -d: -f6)
[ "$home" = "$tmp/home" ] || { echo "home from user database is '$home'"; exit 1; }
echo "harness ok"
