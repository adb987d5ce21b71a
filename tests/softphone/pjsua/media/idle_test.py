"""An idle process sleeps: before any call the sound device is not written;
after a call it closes within the idle time, and then its playback file does
not grow and the process uses no measurable CPU over 30 s; the next call
opens the device again and carries the tone, and the device closes again
after the hang-up."""
import os
import sys
import time

from harness import Driver, check, free_port, run
import harness

RATE = 8000
FB = 600
IDLE_S = 30


def wakeups(pid):
    """Context switches of every thread of the process."""
    n = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        n += int(line.split()[1])
        except FileNotFoundError:
            pass
    return n


def size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def call(a, b, pb):
    mark_a, mark_b = a.mark(), b.mark()
    r = a.ok("call 0 <sip:127.0.0.1:%d>" % pb)
    cid = int(r.split("call=")[1])
    a.wait(r"EV media call=%d status=1" % cid, 10, start=mark_a)
    b.wait(r"EV media call=\d+ status=1", 10, start=mark_b)
    return cid


def main(workdir, exe, cleanup):
    home_a, play_a = harness.make_home(workdir, "a", 0, RATE, 5)
    home_b, _ = harness.make_home(workdir, "b", FB, RATE, 60)
    a = Driver(exe, "A", level=3, env={"HOME": home_a})
    cleanup.append(a.kill)
    b = Driver(exe, "B", level=3, env={"HOME": home_b})
    cleanup.append(b.kill)
    a.ok("init clock=%d novad=1" % RATE)
    b.ok("init clock=%d novad=1" % RATE)
    a.ok("udp %d" % free_port())
    pb = free_port()
    b.ok("udp %d" % pb)
    b.ok("autoanswer 200")
    time.sleep(1.5)
    check(size(play_a) == 0, "with no call yet the playback device was never written")

    # a first call: the device opens, the tone arrives
    cid = call(a, b, pb)
    time.sleep(1.5)
    check(size(play_a) > RATE * 2 // 2, "the call opened A's playback device")
    mark = a.mark()
    a.ok("hangup %d" % cid)
    a.wait(r"EV state call=%d state=DISCONNCTD" % cid, 10, start=mark)
    time.sleep(2.0)  # past the 1 s idle time

    # idle: the device file stands still, no CPU to speak of
    pid = a.proc.pid
    s0, c0, w0 = size(play_a), harness.cpu_ticks(pid), wakeups(pid)
    time.sleep(IDLE_S)
    s1, c1, w1 = size(play_a), harness.cpu_ticks(pid), wakeups(pid)
    hz = os.sysconf("SC_CLK_TCK")
    print("idle %d s: device file %d -> %d bytes, CPU %d ticks (%d/s), %d context switches" %
          (IDLE_S, s0, s1, c1 - c0, hz, w1 - w0))
    check(s1 == s0, "the idle sound device is closed (its file does not grow)")
    check((c1 - c0) * 1000 // hz <= 20, "the idle process uses no measurable CPU (<= 20 ms in %d s)" % IDLE_S)
    check(w1 - w0 < IDLE_S * 2, "the idle process sleeps (no clock ticking)")

    # a second call opens the device again and carries B's tone
    cid = call(a, b, pb)
    time.sleep(2.0)
    mark = a.mark()
    a.ok("hangup %d" % cid)
    a.wait(r"EV state call=%d state=DISCONNCTD" % cid, 10, start=mark)
    pat = harness.presence(play_a, FB, RATE)
    print("A hears B in the second call:", pat)
    check("1" * 12 in pat, "the device opened again and carried B's tone")
    time.sleep(1.8)
    s2 = size(play_a)
    time.sleep(1.0)
    check(size(play_a) == s2, "after the hang-up the device closes again")
    for d in (a, b):
        d.ok("destroy", timeout=15)
        check(d.destroy() == 0, "%s ended cleanly" % d.name)


if __name__ == "__main__":
    sys.exit(run(main))
