"""Sound devices: enumeration from the ALSA name hints (no "null") with
input and output counts, choosing devices (also during a call), a failed
choice that changes nothing, and a bridge that runs without any device."""
import os
import re
import sys
import time

from harness import Driver, check, free_port, run
import harness

RATE = 8000


def devices(d):
    mark = d.mark()
    r = d.ok("devs")
    devs = {}
    for line, _ in d.lines[mark:]:
        m = re.match(r"DEV (\d+) (\S+) in=(\d) out=(\d)", line)
        if m:
            devs[m.group(2)] = (int(m.group(1)), int(m.group(3)), int(m.group(4)))
    m = re.search(r"cap=(-?\d+) play=(-?\d+)", r)
    return devs, (int(m.group(1)), int(m.group(2)))


def main(workdir, exe, cleanup):
    home, play = harness.make_home(workdir, "a", 1000, RATE, 30, hints=True)
    a = Driver(exe, "A", level=3, env={"HOME": home})
    cleanup.append(a.kill)
    a.ok("init clock=%d novad=1" % RATE)
    devs, cur = devices(a)
    print(devs, cur)
    check("null" not in devs, "the null device is not listed")
    check(devs.get("tofile", (0, 0, 0))[2] == 1, "tofile plays")
    check(devs.get("fromfile", (0, 0, 0))[1] == 1, "fromfile captures")
    check(devs.get("default", (0, 0, 0))[1:] == (1, 1), "default does both")
    check(cur == (-1, -2), "the defaults are in use until devices are set")

    # an empty throwaway HOME: stock ALSA, no device opens
    b = Driver(exe, "B", level=3, env={"HOME": os.path.join(workdir, "empty")})
    os.makedirs(os.path.join(workdir, "empty"))
    cleanup.append(b.kill)
    b.ok("init clock=%d novad=1" % RATE)
    pa, pb = free_port(), free_port()
    a.ok("udp %d" % pa)
    b.ok("udp %d" % pb)
    b.ok("autoanswer 200")
    r = a.ok("call 0 <sip:127.0.0.1:%d>" % pb)
    call = int(r.split("call=")[1])
    a.wait(r"EV media call=%d status=1" % call, 10, start=0)
    b.wait(r"EV media call=\d+ status=1", 10, start=0)
    wav = os.path.join(workdir, "tone.wav")
    harness.write_wav(wav, 700, 16000, 1.0)
    b.ok("play %s" % wav)  # B has no device: its bridge still runs on its clock
    time.sleep(1.0)

    # choose the devices during the call; the playback file starts anew
    cap_i, play_i = devs["fromfile"][0], devs["tofile"][0]
    a.ok("setdev %d %d" % (cap_i, play_i))
    _, cur = devices(a)
    check(cur == (cap_i, play_i), "the chosen devices are in use")
    check(a.cmd("setdev 99 %d" % play_i).startswith("ERR"), "an unknown device fails")
    _, cur = devices(a)
    check(cur == (cap_i, play_i), "a failed choice leaves the devices as they were")
    time.sleep(1.5)
    a.ok("hangup %d" % call)
    for d in (a, b):
        d.ok("destroy")
        d.destroy()  # fails unless it exited with status 0
    pat = harness.presence(play, 700, RATE)
    print("A hears B's player:", pat)
    check("1" * 8 in pat, "A heard B's player after the device change (B without devices)")


if __name__ == "__main__":
    sys.exit(run(main))
