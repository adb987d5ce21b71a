#!/usr/bin/env bash
# The committed application icon is 48x48 RGBA and is what draw_icon renders.
# usage: icon_test.sh DRAW_ICON ICON_PNG
set -eu
draw=$1 icon=$2
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
[ "$(identify -format '%w %h %[channels]' "$icon")" = "48 48 srgba" ] || { echo "FAIL: not 48x48 RGBA"; exit 1; }
"$draw" "$tmp/drawn.png"
# A little fuzz absorbs rounding that may differ between pixman builds.
diff=$(compare -metric AE -fuzz 3% "$icon" "$tmp/drawn.png" null: 2>&1) || true
[ "$diff" = 0 ] || { echo "FAIL: $diff pixels differ from draw_icon's picture; re-run it"; exit 1; }
echo "icon ok"
