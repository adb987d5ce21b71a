"""Two processes call each other with ALSA file devices: each hears the
other's tone (Goertzel), hold silences the held direction and unhold brings
it back, RFC 4733 digits arrive, the dump shows the counters, and the
hang-up reaches both sides."""
import re
import sys
import time

from harness import Driver, check, free_port, run
import harness

RATE = 16000
FA, FB = 1000, 600


def runs(pattern, ch):
    return [m.end() - m.start() for m in re.finditer(ch + "+", pattern)]


def main(workdir, exe, cleanup):
    home_a, play_a = harness.make_home(workdir, "a", FA, RATE)
    home_b, play_b = harness.make_home(workdir, "b", FB, RATE)
    a = Driver(exe, "A", level=3, env={"HOME": home_a})
    cleanup.append(a.kill)
    b = Driver(exe, "B", level=3, env={"HOME": home_b})
    cleanup.append(b.kill)
    srtp = len(sys.argv) > 2 and sys.argv[2] == "srtp"
    # with "srtp": A offers SRTP optionally, B requires it
    a.ok("init clock=%d novad=1%s" % (RATE, " srtp=1" if srtp else ""))
    b.ok("init clock=%d novad=1%s" % (RATE, " srtp=2" if srtp else ""))
    pa, pb = free_port(), free_port()
    acc_a = int(a.ok("udp %d" % pa).split("acc=")[1])
    b.ok("udp %d" % pb)
    b.ok("autoanswer 200 300")

    check(a.cmd("call %d <>" % acc_a).startswith("ERR"), "an unparsable address fails at once")
    check(not any("EV state" in l for l, _ in a.lines), "and reports nothing")
    r = a.cmd("call %d <sip:bob@127.0.0.1:%d>" % (acc_a, pb))
    check(r.startswith("OK call="), "call placed")
    call = int(r.split("=")[1])
    # CALLING is reported inline, before the result carries the id
    lines = [l for l, _ in a.lines]
    i_calling = max(i for i, l in enumerate(lines) if "state=CALLING" in l)
    i_result = max(i for i, l in enumerate(lines) if l.startswith("R OK call="))
    check(i_calling < i_result, "CALLING reported before the call id came back")
    m = b.wait(r"EV incoming call=(\d+) acc=\d+ state=INCOMING remote=(.*)$")
    bcall = int(m.group(1))
    check(m.group(2).endswith("<sip:pjsua@127.0.0.1:%d>" % pa) or "127.0.0.1:%d" % pa in m.group(2),
          "remote info of the incoming call is the caller's From")
    a.wait(r"EV state call=%d state=CONFIRMED" % call, 10)
    b.wait(r"EV state call=%d state=CONFIRMED" % bcall, 10)
    a.wait(r"EV media call=%d status=1" % call)
    info = a.ok("info %d" % call)
    check("text=CONFIRMED media=1" in info, "caller info: CONFIRMED, media active")
    time.sleep(2.0)

    # DTMF from A reaches B
    a.ok("dtmf %d 5#" % call)
    check(a.cmd("dtmf %d x" % call).startswith("ERR"), "a digit that is not DTMF is refused")
    deadline = time.time() + 5
    got = ""
    while time.time() < deadline and got != "5#":
        got = b.ok("rxdtmf %d" % bcall).split("digits=", 1)[1]
        time.sleep(0.2)
    check(got == "5#", "B received the digits 5# as telephone events")

    # hold: A stops hearing B; unhold brings B back
    a.ok("hold %d" % call)
    a.wait(r"EV media call=%d status=2" % call)
    b.wait(r"EV media call=%d status=3" % bcall)
    time.sleep(2.0)
    a.ok("unhold %d" % call)
    a.wait(r"EV media call=%d status=1" % call)
    b.wait(r"EV media call=%d status=1" % bcall)
    time.sleep(2.0)

    dump = a.ok("dump %d 2048" % call)
    text = "\n".join(l for l, _ in a.lines if l.startswith("DUMP "))
    print(text)
    rx = re.search(r"RX pt=\d+, packets=(\d+)", text)
    tx = re.search(r"TX pt=\d+, packets=(\d+)", text)
    check(rx and int(rx.group(1)) > 100 and tx and int(tx.group(1)) > 100,
          "the dump counts RTP both ways")
    check(int(dump.split("len=")[1]) < 2048, "the dump fits its buffer")
    check((", SRTP" in text) == srtp, "the dump tells whether SRTP protects the stream")
    a.ok("dump %d 60" % call)
    check(a.cmd("dump 9 100").startswith("ERR"), "dump of an unknown call fails")

    mark = a.mark()
    a.ok("hangup %d 200" % call)
    a.wait(r"EV state call=%d state=DISCONNCTD" % call, start=mark)
    b.wait(r"EV state call=%d state=DISCONNCTD" % bcall, 10)
    for d in (a, b):
        d.ok("destroy", timeout=15)
        check(d.destroy() == 0, "%s ended cleanly (exit status 0)" % d.name)
    # each state callback shows its own transition, even when the call has
    # moved on before the callback runs
    for d, cid, want in ((a, call, ["CALLING", "EARLY", "CONNECTING", "CONFIRMED", "DISCONNCTD"]),
                         (b, bcall, ["CONNECTING", "CONFIRMED", "DISCONNCTD"])):
        seen = re.findall(r"EV state call=%d state=(\w+)" % cid, "\n".join(l for l, _ in d.lines))
        check(seen == want, "%s's state callbacks: %s" % (d.name, " ".join(seen)))

    # the audio: B hears A throughout; A hears B, then not during hold
    pat_b = harness.presence(play_b, FA, RATE)
    pat_a = harness.presence(play_a, FB, RATE)
    print("B hears A:", pat_b)
    print("A hears B:", pat_a)
    check(max(runs(pat_b, "1") or [0]) >= 40, "B heard A's tone for seconds on end")
    ones = runs(pat_a, "1")
    check(len(ones) >= 2 and max(ones) >= 15, "A heard B's tone before and after hold")
    inner = re.search(r"1{10,}(0{12,})1{10,}", pat_a)
    check(inner is not None, "A heard nothing of B while on hold (>= 1.2 s gap between tone runs)")


if __name__ == "__main__":
    sys.exit(run(main))
