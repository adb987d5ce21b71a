#!/usr/bin/env python3
"""Benchmark (not a test): mouth-to-ear delay of a call on loopback between
two layer processes whose sound devices are paced in real time like a card
(the "paced" ALSA plugin built next to the layer). Each side's microphone
beeps twice a second; the delay is the time from a beep entering one side's
capture to its onset leaving the other side's playback, from the device
logs. Prints the delay per direction and the devices' underruns/overruns.

usage: bench_latency.py BUILD_DIR [SECONDS]
"""
import os
import shutil
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "softphone", "support"))
import harness  # noqa: E402
from harness import Driver, free_port  # noqa: E402

ASOUNDRC = """pcm_type.paced { lib "%(lib)s" }
pcm.!default {
	type asym
	playback.pcm { type paced file "%(play)s" }
	capture.pcm { type paced file "%(cap)s" }
}
"""

BEEP_MS = 60
EVERY_MS = 500


def beeps(path, freq, rate, seconds, first_ms):
    """A capture file: silence with a beep every EVERY_MS from first_ms on;
    returns the beeps' sample indices."""
    n = rate * seconds
    s = [0] * n
    onsets = []
    beep = harness.tone_samples(freq, rate, rate * BEEP_MS // 1000, amp=12000)
    t = rate * first_ms // 1000
    while t + len(beep) < n:
        onsets.append(t)
        s[t:t + len(beep)] = beep
        t += rate * EVERY_MS // 1000
    with open(path, "wb") as f:
        f.write(struct.pack("<%dh" % n, *s))
    return onsets


def segments(log):
    """(ns, index) of each start and of each transfer, and the number of xruns."""
    starts, xfers, xruns = [], [], 0
    if os.path.exists(log):
        with open(log) as f:
            for line in f:
                what, ns, idx = line.split()
                if what == "start":
                    starts.append((int(ns), int(idx)))
                elif what == "xfer":
                    xfers.append((int(ns), int(idx)))
                else:
                    xruns += 1
    return starts, xfers, xruns


def transfer_time(xfers, index):
    """Time (s) of the transfer that carried the frame at a file index."""
    return max((x for x in xfers if x[1] <= index), key=lambda x: x[1])[0] / 1e9


def index_time(starts, index, rate):
    """Monotonic time (s) at which the frame at a file index passed the device."""
    ns, i0 = max((s for s in starts if s[1] <= index), key=lambda s: s[1])
    return (ns + (index - i0) * 1e9 / rate) / 1e9


def onsets_in(path, rate):
    """Sample indices where a beep starts after at least 100 ms of quiet."""
    s = harness.read_raw(path)
    out, quiet = [], rate // 10
    run = quiet
    for i, v in enumerate(s):
        if abs(v) > 3000:
            if run >= quiet:
                out.append(i)
            run = 0
        else:
            run += 1
    return out


def direction(rate, cap_dir, play_dir, sent):
    """Per beep: (mouth-to-ear, in the capture device, from read to write,
    in the playback device), in ms."""
    cap_starts, cap_xfers, cap_x = segments(os.path.join(cap_dir, "cap.raw.log"))
    play_starts, play_xfers, play_x = segments(os.path.join(play_dir, "play.raw.log"))
    if not cap_starts or not play_starts:
        return None, cap_x, play_x
    ins = [(index_time(cap_starts, k, rate), transfer_time(cap_xfers, k))
           for k in sent if k >= cap_starts[0][1]]
    outs = [(index_time(play_starts, k, rate), transfer_time(play_xfers, k))
            for k in onsets_in(os.path.join(play_dir, "play.raw"), rate)]
    delays = []
    for t_in, t_read in ins:
        later = [(t_out, t_write) for t_out, t_write in outs if 0 <= t_out - t_in < 0.4]
        if later:
            t_out, t_write = later[0]
            delays.append(tuple(1000 * d for d in (t_out - t_in, t_read - t_in, t_write - t_read,
                                                    t_out - t_write)))
    return delays, cap_x, play_x


def run_call(exe, lib, workdir, rate, seconds):
    os.makedirs(workdir)
    parties = {}
    for name, freq, first in (("A", 1000, 1000), ("B", 600, 1250)):
        home = os.path.join(workdir, name)
        os.makedirs(home)
        harness.write_asoundrc(home, ASOUNDRC % {"lib": lib, "play": os.path.join(home, "play.raw"),
                                                 "cap": os.path.join(home, "cap.raw")})
        sent = beeps(os.path.join(home, "cap.raw"), freq, rate, seconds + 5, first)
        d = Driver(exe, name, level=1, env={"HOME": home})
        parties[name] = (home, sent, d)
    a, b = parties["A"][2], parties["B"][2]
    try:
        for d in (a, b):
            d.ok("init clock=%d novad=1" % rate)
        a.ok("udp %d" % free_port())
        pb = free_port()
        b.ok("udp %d" % pb)
        b.ok("autoanswer 200")
        r = a.ok("call 0 <sip:127.0.0.1:%d>" % pb)
        c = int(r.split("call=")[1])
        a.wait(r"EV media call=%d status=1" % c, 10, 0)
        time.sleep(seconds)
        a.ok("hangup %d" % c)
        for d in (a, b):
            d.ok("destroy", timeout=15)
            d.destroy()
    finally:
        for d in (a, b):
            d.kill()
    for src, dst in (("A", "B"), ("B", "A")):
        delays, cap_x, play_x = direction(rate, parties[src][0], parties[dst][0], parties[src][1])
        if not delays:
            print("%d Hz %s to %s: no beep arrived" % (rate, src, dst))
            continue
        delays.sort()
        med = delays[len(delays) // 2]
        print("%d Hz, %s's microphone to %s's speaker: median %.1f ms, min %.1f ms, max %.1f ms "
              "over %d beeps (median beep: %.1f ms in capture, %.1f ms read to write, %.1f ms in "
              "playback); device xruns: %s capture %d, %s playback %d"
              % (rate, src, dst, med[0], delays[0][0], delays[-1][0], len(delays), med[1], med[2],
                 med[3], src, cap_x, dst, play_x))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    exe = os.path.join(build, "tests", "softphone", "pjsua", "call_driver")
    lib = os.path.abspath(os.path.join(build, "softphone", "pjsua", "libasound_module_pcm_paced.so"))
    workdir = tempfile.mkdtemp(prefix="pjsua-latency-")
    try:
        for rate in (8000, 16000):
            run_call(exe, lib, os.path.join(workdir, str(rate)), rate, seconds)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
