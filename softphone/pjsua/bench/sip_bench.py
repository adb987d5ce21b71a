#!/usr/bin/env python3
"""Benchmark of the layer's SIP half through kamailio on loopback (not a
test): registration round trip (REGISTER, 401, REGISTER, 200), MESSAGE
round trip (MESSAGE, 407, MESSAGE, relayed, 200), and the CPU and memory of
a registered, idle process.

usage: sip_bench.py PATH/TO/pjsua_driver [rounds] [idle_seconds]"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "softphone", "support"))
from harness import Driver, Kamailio, cpu_seconds, free_port  # noqa: E402
import tempfile  # noqa: E402
import shutil  # noqa: E402


def figures(name, samples):
    ms = [s * 1000 for s in samples]
    print("%-28s n=%d  median %.2f ms  mean %.2f ms  min %.2f ms  max %.2f ms" %
          (name, len(ms), statistics.median(ms), statistics.mean(ms), min(ms), max(ms)))


def proc_mem(pid):
    out = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM", "VmSize", "Threads")):
                k, v = line.split(":", 1)
                out[k] = v.strip()
    return out


def main():
    exe = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    workdir = tempfile.mkdtemp(prefix="pjsua-bench-")
    k = Kamailio(workdir)
    a = b = None
    try:
        proxy = "sip:127.0.0.1:%d" % k.port
        a, b = Driver(exe, "a", level=3), Driver(exe, "b", level=3)
        for d in (a, b):
            d.ok("init")
            d.ok("udp %d" % free_port())
            d.ok("local 0 1")

        reg = []
        for _ in range(rounds):
            mark = a.mark()
            t0 = time.time()
            r = a.ok("add sip:alice@127.0.0.1 %s * alice secret1 %s" % (proxy, proxy))
            acc = int(r.split("acc=")[1])
            a.wait(r"EV reg acc=%d status=200" % acc, start=mark)
            reg.append(time.time() - t0)
            a.ok("del %d" % acc)
        r = a.ok("add sip:alice@127.0.0.1 %s * alice secret1 %s" % (proxy, proxy))
        acc = int(r.split("acc=")[1])
        a.wait(r"EV reg acc=%d status=200" % acc)
        r = b.ok("add sip:bob@127.0.0.1 %s * bob secret2 %s" % (proxy, proxy))
        b.wait(r"EV reg acc=%s status=200" % r.split("acc=")[1])

        msg, oneway = [], []
        for i in range(rounds):
            ma, mb = a.mark(), b.mark()
            t0 = time.time()
            a.ok("im %d <sip:bob@127.0.0.1> bench %d" % (acc, i))
            b.wait(r"body=bench %d$" % i, start=mb)
            oneway.append(time.time() - t0)
            a.wait(r"MESSAGE to sip:bob@127.0.0.1: 200 OK", start=ma)
            msg.append(time.time() - t0)

        pid = a.proc.pid
        c0, t0 = cpu_seconds(pid), time.time()
        time.sleep(idle)
        c1, t1 = cpu_seconds(pid), time.time()
        mem = proc_mem(pid)

        print()
        figures("registration round trip", reg)
        figures("MESSAGE delivered", oneway)
        figures("MESSAGE round trip (200)", msg)
        print("%-28s %.2f %% of one CPU over %.0f s" % ("idle while registered", 100 * (c1 - c0) / (t1 - t0), t1 - t0))
        print("%-28s RSS %s (peak %s), virtual %s, %s threads" %
              ("memory", mem.get("VmRSS"), mem.get("VmHWM"), mem.get("VmSize"), mem.get("Threads")))
    finally:
        for d in (a, b):
            if d:
                d.kill()
        k.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
