#!/usr/bin/env bash
# Times ovitra, pixmerge and dravelin against ImageMagick's convert doing
# comparable work, side by side, and prints the ratios (ours / convert;
# below 1 means ours is faster). Not part of the test suite.
#
#   imagegen/bench/bench.sh [BUILD_DIR]      (default: build)
#   BENCH_RUNS=N   runs per command, the median is reported (default 5)
#   CONVERT=PATH   ImageMagick's convert (default /usr/bin/convert)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${BENCH_RUNS:-5}
convert=${CONVERT:-/usr/bin/convert}
ovitra=$build/imagegen/ovitra/ovitra
dravelin=$build/imagegen/dravelin/dravelin
pixmerge=$build/imagegen/pixmerge/pixmerge
with_x=$build/tests/harness/with-x
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

for f in "$ovitra" "$dravelin" "$pixmerge" "$convert"; do
  [ -x "$f" ] || { echo "bench: $f not found (build first)" >&2; exit 1; }
done

# pixmerge needs a display: run the whole benchmark on a private X server.
if [ -z "${DISPLAY:-}" ]; then
  [ -x "$with_x" ] || { echo "bench: no DISPLAY and no $with_x" >&2; exit 1; }
  exec "$with_x" -- "$0" "$build"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/imagegen-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# median_ms CMD...: runs CMD $runs times and prints the median wall time in ms.
median_ms() {
  local times=() i start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

row() { # name ours_ms theirs_ms
  awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%-34s %10.1f %10.1f %8.2f\n", n, a, b, a / b }'
}

echo "median of $runs runs, wall time in ms"
printf '%-34s %10s %10s %8s\n' "task" "ours" "convert" "ratio"

# Wallpaper 3840x2160: a three-stop gradient (0.1, 0.65, 0.9) and an
# embossed label at font size 216, as ovitra draws it.
W=3840 H=2160
c="rgb(51,77,102)" c2="rgb(0,0,26)"
wall_im() {
  "$convert" \( -size ${W}x$((H * 65 / 100)) gradient:"$c"-"$c2" \) \
             \( -size ${W}x$((H - H * 65 / 100)) gradient:"$c2"-"$c" \) -append \
             -font "$font" -pointsize 216 -gravity NorthWest \
             -fill "rgba(230,230,230,0.55)" -annotate +1920+1234 "hello wallpaper!" \
             -fill "rgba(13,38,64,0.65)" -annotate +1918+1233 "hello wallpaper!" \
             "$tmp/wall_im.png"
}
ovitra_args=(-z "0.2 0.3 0.4" -x $W -y $H -l "hello wallpaper!" -k yes -d "$tmp")
im=$(median_ms wall_im)
row "ovitra PNG ${W}x$H" "$(median_ms "$ovitra" "${ovitra_args[@]}" -p png -n wall)" "$im"
row "ovitra SVG ${W}x$H" "$(median_ms "$ovitra" "${ovitra_args[@]}" -p svg -n wall)" "$im"

# Icons from two large pictures: 4000x4000, the second half-transparent.
"$convert" -size 4000x4000 gradient:red-blue "$tmp/big1.png"
"$convert" -size 4000x4000 xc:none -fill "rgba(0,255,0,0.5)" -draw "circle 2000,2000 2000,300" "$tmp/big2.png"

pixmerge_im() {
  "$convert" \( "$tmp/big1.png" -resize '48x48!' \) \( "$tmp/big2.png" -resize '48x48!' \) \
             -composite "$tmp/icon_im.png"
}
row "pixmerge 4000x4000 -> 48x48" "$(median_ms "$pixmerge" "$tmp/big1.png" "$tmp/big2.png" "$tmp/icon_pm.png")" \
    "$(median_ms pixmerge_im)"

dravelin_im() {
  "$convert" "$tmp/big1.png" "$tmp/big2.png" -composite -crop 48x48+0+0 +repage "$tmp/icon_im.png"
}
row "dravelin 4000x4000 -> 48x48" "$(median_ms "$dravelin" "$tmp/big1.png" "$tmp/big2.png" "$tmp/icon_dr.png")" \
    "$(median_ms dravelin_im)"

# Large pictures: wall time and peak memory of one run each. Pictures over
# 100 megapixels are refused from their header; dravelin holds only the
# corner it shows.
declared_png() { # path width height rows: black grey PNG, the rows present
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h, rows = sys.argv[1], *map(int, sys.argv[2:])
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
z = zlib.compressobj(9)
data = b''.join(z.compress(b'\0' * (w + 1)) for _ in range(rows)) + z.flush()
with open(path, 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
            + chunk(b'IDAT', data) + chunk(b'IEND', b''))
PY
}
peak() { # CMD...: prints wall ms and peak memory in MB of one run
  python3 -c '
import resource, subprocess, sys, time
t = time.time()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print("%10.1f %10.1f" % ((time.time() - t) * 1000, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))' "$@"
}
declared_png "$tmp/at_limit.png" 10000 10000 10000
declared_png "$tmp/huge.png" 20000 20000 20000
declared_png "$tmp/header.png" 32767 32767 2
echo
printf '%-34s %10s %10s\n' "large picture" "ms" "peak MB"
printf '%-34s %s\n' "dravelin 10000x10000 (the limit)" "$(peak "$dravelin" "$tmp/at_limit.png" "$tmp/big2.png" "$tmp/o.png")"
printf '%-34s %s\n' "dravelin 20000x20000, refused" "$(peak "$dravelin" "$tmp/huge.png" "$tmp/big2.png" "$tmp/o.png")"
printf '%-34s %s\n' "pixmerge 20000x20000, refused" "$(peak "$pixmerge" "$tmp/huge.png" "$tmp/big2.png" "$tmp/o.png")"
printf '%-34s %s\n' "pixmerge 32767x32767 header, refused" "$(peak "$pixmerge" "$tmp/header.png" "$tmp/big2.png" "$tmp/o.png")"
printf '%-34s %s\n' "ovitra with a 20000x20000 picture" "$(peak "$ovitra" -z "0.2 0.3 0.4" -p png -d "$tmp" -e "$tmp/huge.png 0 0")"
