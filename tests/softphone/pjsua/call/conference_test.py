"""Three parties: A calls B and C and joins every call to every active port,
as the softphone does. Each party hears the other two; then a WAV player on
A connected to all ports is heard by all three."""
import os
import re
import sys
import time

from harness import Driver, check, free_port, run
import harness

RATE = 8000
FREQ = {"A": 1000, "B": 600, "C": 1400}
FWAV = 2200


def tail_has(path, freq, seconds=1.5):
    """Whether the tone is present in most 100 ms windows of the last seconds."""
    pat = harness.presence(path, freq, RATE)
    tail = pat[-int(seconds * 10):]
    return tail.count("1") >= 0.8 * len(tail), pat


def main(workdir, exe, cleanup):
    d, play, port = {}, {}, {}
    for name in "ABC":
        home, play[name] = harness.make_home(workdir, name.lower(), FREQ[name], RATE)
        d[name] = Driver(exe, name, level=3, env={"HOME": home})
        cleanup.append(d[name].kill)
        d[name].ok("init clock=%d novad=1" % RATE)
        port[name] = free_port()
        acc = int(d[name].ok("udp %d" % port[name]).split("acc=")[1])
    for name in "BC":
        d[name].ok("autoanswer 200")
    a = d["A"]
    acc_a = 0
    calls = []
    for name in "BC":
        r = a.ok("call %d <sip:127.0.0.1:%d>" % (acc_a, port[name]))
        calls.append(int(r.split("call=")[1]))
    for c in calls:
        a.wait(r"EV state call=%d state=CONFIRMED" % c, 10, start=0)
        a.wait(r"EV media call=%d status=1" % c, 10, start=0)
    check(a.ok("ports").endswith("n=3"), "A's bridge has the sound device and two calls")
    time.sleep(3)
    wav = os.path.join(workdir, "tone.wav")
    harness.write_wav(wav, FWAV, 22050, 2.0, channels=2)  # loops
    r = a.ok("play %s" % wav)
    check(a.cmd("play %s" % os.path.join(workdir, "missing.wav")).startswith("ERR"),
          "a missing file does not play")
    time.sleep(3)
    # A quits with both calls up: pjsua_destroy hangs them up
    a.ok("destroy", timeout=15)
    check(a.destroy() == 0, "A ended cleanly (exit status 0)")
    for name in "BC":
        d[name].wait(r"EV state call=\d+ state=DISCONNCTD", 10, start=0,
                     what="%s saw the BYE that A's destroy sent" % name)
        d[name].ok("destroy", timeout=15)
        check(d[name].destroy() == 0, "%s ended cleanly (exit status 0)" % name)

    # before the player: each hears the other two; after: also the file
    for name in "ABC":
        pat_len = len(harness.presence(play[name], FWAV, RATE))
        for other in "ABC":
            if other == name:
                continue
            pat = harness.presence(play[name], FREQ[other], RATE)
            print("%s hears %s: %s" % (name, other, pat))
            check("1" * 20 in pat, "%s hears %s" % (name, other))
        pat = harness.presence(play[name], FWAV, RATE)
        print("%s hears the file: %s" % (name, pat))
        check("1" * 20 in pat, "%s hears the WAV player" % name)
        check(pat.find("1" * 5) > pat_len // 3, "%s hears the file only once it plays" % name)


if __name__ == "__main__":
    sys.exit(run(main))
