"""The callback dispatcher: a callback that blocks for seconds while another
thread keeps calling the API and SIP keeps being answered; callbacks stay in
order; a MESSAGE flood while a callback blocks keeps memory bounded, is
refused with 503 beyond the backlog and every accepted message is delivered
once; pjsua_destroy while a callback blocks ends at once and nothing runs
after it."""
import glob
import os
import re
import sys
import threading
import time

from harness import check, free_port, local_ua, run, sip_request, sipp

HERE = os.path.dirname(os.path.abspath(__file__))

FLOOD = 1500
FLOOD_BODY = 30000


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def flood(workdir, d, port, sanitized):
    """sipp sends FLOOD MESSAGEs of FLOOD_BODY bytes over TCP while the
    application's callback blocks."""
    with open(os.path.join(HERE, "sipp_message_flood.xml.in")) as f:
        xml = f.read().replace("@FILL@", "x" * FLOOD_BODY)
    scen = os.path.join(workdir, "sipp_message_flood.xml")
    with open(scen, "w") as f:
        f.write(xml)
    d.ok("bodycut 12")
    d.ok("block 15")
    check(message(port, "f", "before the flood") == 200, "MESSAGE before the flood")
    d.wait(r"EV blocking pager 15")
    rss0 = rss_kb(d.proc.pid)
    rc, text = sipp(workdir, scen, "127.0.0.1:%d" % port, free_port(), timeout=30,
                    extra=["-t", "t1", "-m", str(FLOOD), "-r", "500", "-trace_logs"])
    grown = (rss_kb(d.proc.pid) - rss0) / 1024.0
    if rc != 0:
        print(text)
    check(rc == 0, "sipp got 200 or 503 with Retry-After for every MESSAGE")
    logs = "".join(open(p).read() for p in glob.glob(os.path.join(workdir, "sipp_message_flood_*logs.log")))
    ok = re.findall(r"OK n=(\d+)", logs)
    busy = re.findall(r"BUSY n=(\d+)", logs)
    check(len(ok) + len(busy) == FLOOD and ok and len(busy) > FLOOD // 2,
          "%d accepted, %d refused with 503 beyond the backlog" % (len(ok), len(busy)))
    sent = FLOOD * FLOOD_BODY // 1000000
    if sanitized:
        # the sanitizers' allocators keep freed memory: figure only
        print("memory grew by %.1f MB for %d MB sent" % (grown, sent))
    else:
        check(grown < 30, "memory grew by %.1f MB for %d MB sent" % (grown, sent))
    d.wait(r"EV unblocked pager", timeout=20)
    deadline = time.time() + 20
    while True:
        got = [l.split("body=n=")[1].split()[0] for l, _ in d.lines
               if l.startswith("EV pager") and "body=n=" in l]
        if len(got) >= len(ok) or time.time() > deadline:
            break
        time.sleep(0.2)
    d.ok("sleep 300")
    got = [l.split("body=n=")[1].split()[0] for l, _ in d.lines
           if l.startswith("EV pager") and "body=n=" in l]
    check(sorted(got, key=int) == sorted(ok, key=int) and len(set(got)) == len(got),
          "every accepted MESSAGE delivered once (%d of %d)" % (len(got), len(ok)))
    d.ok("bodycut 0")


def message(port, tag, text):
    return sip_request(port, "MESSAGE", ["From: <sip:peer@127.0.0.1>;tag=%s" % tag,
                                         "Content-Type: text/plain"], text.encode())


def main(workdir, exe, cleanup):
    d, port = local_ua(exe, cleanup, transports=("udp", "tcp"))

    # the first callback blocks for 4 s
    d.ok("block 4")
    check(message(port, "1", "first") == 200, "first MESSAGE answered 200")
    d.wait(r"EV blocking pager 4")
    t_block = time.time()

    answers = []

    def sip_side():
        for i in range(5):
            t0 = time.time()
            code = message(port, "x%d" % i, "during %d" % i)
            answers.append((code, time.time() - t0))
            time.sleep(0.3)

    t = threading.Thread(target=sip_side)
    t.start()
    slowest = 0
    calls = 0
    while time.time() - t_block < 3:
        t0 = time.time()
        d.ok("info 0")
        slowest = max(slowest, time.time() - t0)
        calls += 1
    t.join()
    check(calls > 10 and slowest < 0.5,
          "API calls go on while the callback blocks (%d calls, slowest %.3f s)" %
          (calls, slowest))
    check(all(c == 200 and dt < 0.5 for c, dt in answers),
          "SIP answered at once meanwhile: %s" % answers)
    d.wait(r"EV unblocked pager")
    order = [l for l, _ in d.lines if l.startswith("EV pager")]
    want = ["first"] + ["during %d" % i for i in range(5)]
    d.wait(r"EV pager .*body=during 4$")
    order = [l.split("body=")[1] for l, _ in d.lines if l.startswith("EV pager")]
    check(order == want, "callbacks delivered in order after the block: %s" % order)

    flood(workdir, d, port, re.search(r"_[at]san$", exe) is not None)

    # destroy while a callback blocks for 30 s: ends quickly, nothing after
    d.ok("block 30")
    check(message(port, "2", "stuck") == 200, "MESSAGE answered")
    d.wait(r"EV blocking pager 30")
    message(port, "3", "queued behind the blocked one")
    t0 = time.time()
    d.proc.stdin.write(b"destroy\n")
    d.proc.stdin.flush()
    m = d.wait(r"^R DESTROYED ms=(\d+)", timeout=10)
    check(time.time() - t0 < 5 and int(m.group(1)) < 4000,
          "pjsua_destroy returned in %s ms while a callback blocked" % m.group(1))
    d.destroy()
    check(not any("queued behind" in l for l, _ in d.lines),
          "the queued callback was dropped")
    check(not any(l.startswith("EV late-callback") for l, _ in d.lines),
          "no callback after pjsua_destroy returned")


sys.exit(run(main))
