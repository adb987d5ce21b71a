"""The callback dispatcher: a callback that blocks for seconds while another
thread keeps calling the API and SIP keeps being answered; callbacks stay in
order; pjsua_destroy while a callback blocks ends at once and nothing runs
after it."""
import sys
import threading
import time

from harness import check, local_ua, run, sip_request


def message(port, tag, text):
    return sip_request(port, "MESSAGE", ["From: <sip:peer@127.0.0.1>;tag=%s" % tag,
                                         "Content-Type: text/plain"], text.encode())


def main(workdir, exe, cleanup):
    d, port = local_ua(exe, cleanup)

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
