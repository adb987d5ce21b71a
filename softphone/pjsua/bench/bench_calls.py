#!/usr/bin/env python3
"""Benchmark of the layer's calls (not a test): call set-up time (INVITE to
200) between two instances, CPU per call, and mixing cost per port with 32
calls on the bridge. The audio delay is bench_latency.py's.

usage: bench_calls.py BUILD_DIR   (the build directory that has call_driver)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "softphone", "support"))
import harness  # noqa: E402
from harness import Driver, cpu_seconds, free_port  # noqa: E402

RATE = 8000


def wait_time(d, pattern, start, timeout=10):
    """Index-based wait that returns the arrival time of the matching line."""
    d.wait(pattern, timeout, start)
    return time.time()


def pair(exe, workdir):
    """Two drivers A and B with file devices, each capturing a steady tone."""
    homes = {}
    for name, freq in (("A", 1000), ("B", 600)):
        home, play = harness.make_home(workdir, name.lower(), freq, RATE, seconds=20)
        homes[name] = (home, play)
    a = Driver(exe, "A", level=1, env={"HOME": homes["A"][0]})
    b = Driver(exe, "B", level=1, env={"HOME": homes["B"][0]})
    t_init = {}
    for name, d in (("A", a), ("B", b)):
        d.ok("init clock=%d novad=1 max=32" % RATE)
        t_init[name] = time.time()
    pa, pb = free_port(), free_port()
    a.ok("udp %d" % pa)
    b.ok("udp %d" % pb)
    b.ok("autoanswer 200")
    return a, b, pb, homes, t_init


def setup_time(exe, workdir, n=20):
    a, b, pb, _, _ = pair(exe, workdir)
    times = []
    for i in range(n):
        mark = a.mark()
        t0 = time.time()
        r = a.ok("call 0 <sip:127.0.0.1:%d>" % pb)
        c = int(r.split("call=")[1])
        t1 = wait_time(a, r"EV state call=%d state=CONNECTING" % c, mark)
        times.append((t1 - t0) * 1000)
        a.wait(r"EV state call=%d state=CONFIRMED" % c, 10, mark)
        mark = a.mark()
        a.ok("hangup %d" % c)
        a.wait(r"EV state call=%d state=DISCONNCTD" % c, 10, mark)
    for d in (a, b):
        d.ok("destroy")
        d.destroy()
    times.sort()
    print("call set-up (INVITE to 200, loopback): median %.1f ms, min %.1f ms, max %.1f ms over %d calls"
          % (times[len(times) // 2], times[0], times[-1], n))


def cpu_per_call(exe, workdir, calls=32, seconds=5.0):
    a, b, pb, _, _ = pair(exe, workdir)
    time.sleep(0.5)
    c0 = cpu_seconds(a.proc.pid)
    time.sleep(seconds)
    idle = (cpu_seconds(a.proc.pid) - c0) / seconds
    ids = []
    for i in range(calls):
        r = a.ok("call 0 <sip:127.0.0.1:%d>" % pb)
        ids.append(int(r.split("call=")[1]))
    for c in ids:
        a.wait(r"EV media call=%d status=1" % c, 10, 0)
    time.sleep(1.0)
    c0 = cpu_seconds(a.proc.pid)
    time.sleep(seconds)
    busy = (cpu_seconds(a.proc.pid) - c0) / seconds
    for c in ids:
        a.ok("hangup %d" % c)
    for d in (a, b):
        d.ok("destroy")
        d.destroy()
    print("CPU: idle %.2f %% of a core; %d calls (G.711, full mesh on the bridge) %.2f %%; %.2f %% per call"
          % (idle * 100, calls, busy * 100, (busy - idle) * 100 / calls))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    exe = os.path.join(build, "tests", "softphone", "pjsua", "call_driver")
    mix = os.path.join(build, "softphone", "pjsua", "pjsua_bench_mix")
    workdir = tempfile.mkdtemp(prefix="pjsua-bench-")
    try:
        setup_time(exe, os.path.join(workdir, "setup"))
        cpu_per_call(exe, os.path.join(workdir, "cpu"))
        print(subprocess.run([mix, "16000", "32", "2000"], capture_output=True, text=True).stdout, end="")
        print(subprocess.run([mix, "8000", "32", "2000"], capture_output=True, text=True).stdout, end="")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
