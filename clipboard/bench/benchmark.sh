#!/usr/bin/env bash
# Prints vantory-lite's figures: idle CPU over a minute, one polling pass
# with no selection owner and one with a 1 MB text owned by another client,
# building the menu with 255 entries.
# Usage: clipboard/bench/benchmark.sh BUILD_DIR (a configured build).
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target vantory-lite vantory-bench wait-tray >/dev/null
with_x=$build/tests/harness/with-x
with_home=$src/../tests/harness/with-home
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vantory-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/pixmaps" "$tmp/home/.config"
cp "$src/vantory-lite.png" "$tmp/pixmaps/"

cat >"$tmp/run.sh" <<INNER
set -eu
bench=$build/clipboard/vantory-bench
"\$bench" unowned
# One pass with 1 MB owned by xclip.
head -c 1048576 /dev/urandom | base64 -w 0 | head -c 1048576 >"$tmp/big.txt"
xclip -quiet -selection clipboard -i "$tmp/big.txt" >/dev/null 2>&1 & owner=\$!
sleep 0.5
"\$bench" poll
kill \$owner; wait \$owner 2>/dev/null || true
"\$bench" menu

# Idle CPU of the program over 60 s, CLIPBOARD and PRIMARY held by xclip.
printf 'idle text' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & c=\$!
printf 'idle primary' | xclip -quiet -selection primary -i >/dev/null 2>&1 & p=\$!
$build/clipboard/vantory-lite 2>/dev/null & app=\$!
sleep 3
ticks() { awk '{print \$14 + \$15}' /proc/\$app/stat; }
t0=\$(ticks); s0=\$(date +%s.%N)
sleep 60
t1=\$(ticks); s1=\$(date +%s.%N)
hz=\$(getconf CLK_TCK)
awk -v t=\$((t1 - t0)) -v hz=\$hz -v s="\$s0" -v e="\$s1" \
  'BEGIN { printf "idle CPU over %.0f s: %.2f s of CPU (%.3f %%)\n", e - s, t / hz, 100 * t / hz / (e - s) }'
kill \$app \$c \$p
wait 2>/dev/null || true
INNER

E2E_TMP=$tmp unshare -m --propagation private -- bash -c '
  mount --bind "$E2E_TMP/pixmaps" /usr/share/pixmaps && exec "$@"' _ \
  "$with_home" "$tmp/home" -- "$with_x" --tray -- bash "$tmp/run.sh"
