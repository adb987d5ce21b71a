"""ALSA file devices for the call tests: a throwaway HOME with an .asoundrc
whose default device plays into a raw file and captures from another, tone
files, and a Goertzel filter over what was played."""
import math
import os
import struct

ASOUNDRC = """pcm.tofile {
	type file
	slave.pcm "null"
	file "%(play)s"
	format "raw"%(hint_play)s
}
pcm.fromfile {
	type file
	slave.pcm "null"
	file "/dev/null"
	infile "%(cap)s"
	format "raw"%(hint_cap)s
}
pcm.!default {
	type asym
	playback.pcm "tofile"
	capture.pcm "fromfile"%(hint_default)s
}
"""


def make_home(workdir, name, freq, rate, seconds=40, hints=False):
    """A HOME for one party: its capture file carries freq (0: silence).
    With hints the three devices are listed by ALSA's name hints.
    Returns (home, playback file)."""
    home = os.path.join(workdir, name)
    os.makedirs(home, exist_ok=True)
    play = os.path.join(home, "play.raw")
    cap = os.path.join(home, "cap.raw")
    write_tone(cap, freq, rate, seconds)
    fields = {"play": play, "cap": cap}
    for dev, text in (("play", "playback"), ("cap", "capture"), ("default", "default")):
        fields["hint_" + dev] = '\n\thint { show on description "test %s" }' % text if hints else ""
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(ASOUNDRC % fields)
    return home, play


def tone_samples(freq, rate, n, amp=6000):
    return [int(amp * math.sin(2 * math.pi * freq * i / rate)) if freq else 0 for i in range(n)]


def write_tone(path, freq, rate, seconds):
    s = tone_samples(freq, rate, int(rate * seconds))
    with open(path, "wb") as f:
        f.write(struct.pack("<%dh" % len(s), *s))


def write_wav(path, freq, rate, seconds, channels=1):
    s = tone_samples(freq, rate, int(rate * seconds))
    data = b"".join(struct.pack("<h", v) * channels for v in s)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt ")
        f.write(struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * 2 * channels,
                            2 * channels, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_raw(path):
    with open(path, "rb") as f:
        data = f.read()
    n = len(data) // 2
    return list(struct.unpack("<%dh" % n, data[:2 * n]))


def ratio(samples, freq, rate):
    """Share of the energy at freq (about 1 for a pure tone)."""
    if not samples:
        return 0.0
    w = 2 * math.pi * freq / rate
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    e = 0.0
    for x in samples:
        s0 = x + c * s1 - s2
        s2, s1 = s1, s0
        e += x * x
    if e <= 0:
        return 0.0
    return 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (len(samples) * e)


def level(samples):
    return math.sqrt(sum(x * x for x in samples) / len(samples)) if samples else 0.0


def presence(path, freq, rate, window_ms=100, threshold=0.05, min_level=100):
    """One character per window: '1' where freq is clearly present."""
    s = read_raw(path)
    n = rate * window_ms // 1000
    out = []
    for i in range(0, len(s) - n + 1, n):
        w = s[i:i + n]
        present = level(w) > min_level and ratio(w, freq, rate) * level(w) ** 2 > \
            threshold * min_level ** 2 and ratio(w, freq, rate) > threshold
        out.append("1" if present else "0")
    return "".join(out)
