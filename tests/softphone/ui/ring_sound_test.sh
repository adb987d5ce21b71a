#!/usr/bin/env bash
# The ring sound made at build time: a Sun .au file that aplay plays (into an
# ALSA file device) sample for sample, short, audible and unclipped, and that
# cmake --install puts where the default ring command looks for it.
# usage: ring_sound_test.sh SOUND BUILD-DIR
set -eu
sound=$1 build=$2
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

python3 - "$sound" "$tmp/samples.raw" <<'PY' || fail "not a fitting .au file"
import struct, sys
data = open(sys.argv[1], "rb").read()
magic, offset, size, encoding, rate, channels = struct.unpack(">4sIIIII", data[:24])
assert magic == b".snd", magic
assert encoding == 3 and channels == 1, (encoding, channels)  # 16-bit linear, mono
assert offset >= 24 and offset + size == len(data), (offset, size, len(data))
samples = struct.unpack(">%dh" % (size // 2), data[offset:offset + size])
seconds = len(samples) / rate
assert 0.2 <= seconds <= 2.0, seconds
peak = max(abs(s) for s in samples)
assert 8000 < peak < 32767, peak
assert abs(samples[-1]) < 100, samples[-1]  # ends quietly, no click
open(sys.argv[2], "wb").write(data[offset:offset + size])
print("ring sound: %.2f s at %d Hz, peak %d" % (seconds, rate, peak))
PY

mkdir "$tmp/home"
cat >"$tmp/home/.asoundrc" <<ASOUND
pcm.tofile {
	type file
	slave.pcm "null"
	file "$tmp/played.raw"
	format "raw"
}
ASOUND
HOME=$tmp/home timeout 20 aplay -q -D tofile "$sound" || fail "aplay refused the file"
# aplay fills its last period with silence.
n=$(stat -c %s "$tmp/samples.raw")
cmp -n "$n" "$tmp/played.raw" "$tmp/samples.raw" || fail "aplay played other samples"
[ "$(tail -c +$((n + 1)) "$tmp/played.raw" | tr -d '\0' | wc -c)" = 0 ] || fail "aplay played more"

DESTDIR=$tmp/root cmake --install "$build" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }
cmp "$tmp/root/usr/share/sounds/2plinks.au" "$sound" || fail "not installed as /usr/share/sounds/2plinks.au"
echo "ring sound ok"
