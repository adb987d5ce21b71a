"""A call through kamailio as proxy: both parties register with digest auth,
the caller's INVITE is challenged (407) and sent again with credentials,
kamailio record-routes, and the re-INVITEs of hold and the callee's BYE
follow the route set through the proxy. Audio flows both ways."""
import re
import sys
import time

from harness import Driver, Kamailio, check, free_port, run
import harness

RATE = 8000


def main(workdir, exe, cleanup):
    k = Kamailio(workdir)
    cleanup.append(k.stop)
    proxy = "sip:127.0.0.1:%d" % k.port
    d, acc, play = {}, {}, {}
    for name, user, pw, freq in (("A", "alice", "secret1", 1000), ("B", "bob", "secret2", 600)):
        home, play[name] = harness.make_home(workdir, name.lower(), freq, RATE)
        d[name] = Driver(exe, name, level=3, env={"HOME": home})
        cleanup.append(d[name].kill)
        d[name].ok("init clock=%d novad=1" % RATE)
        d[name].ok("udp %d" % free_port())
        r = d[name].ok("add sip:%s@127.0.0.1 %s * %s %s %s" % (user, proxy, user, pw, proxy))
        acc[name] = int(r.split("acc=")[1])
        d[name].wait(r"EV reg acc=%d status=200" % acc[name], 10)
    a, b = d["A"], d["B"]
    b.ok("autoanswer 200")
    r = a.ok("call %d <sip:bob@127.0.0.1>" % acc["A"])
    call = int(r.split("call=")[1])
    m = b.wait(r"EV incoming call=(\d+) acc=%d state=INCOMING remote=(.*)$" % acc["B"], 10, start=0)
    bcall = int(m.group(1))
    check("sip:alice@127.0.0.1" in m.group(2), "B sees alice as the caller")
    a.wait(r"EV state call=%d state=CONFIRMED" % call, 10, start=0)
    b.wait(r"EV state call=%d state=CONFIRMED" % bcall, 10, start=0)
    time.sleep(1.5)
    a.ok("hold %d" % call)
    a.wait(r"EV media call=%d status=2" % call, 10, start=0)
    a.ok("unhold %d" % call)
    # from the start of the unhold command: the event may come before its result
    a.wait(r"EV media call=%d status=1 " % call, 10)
    time.sleep(1.5)
    mark = a.mark()
    b.ok("hangup %d" % bcall)
    a.wait(r"EV state call=%d state=DISCONNCTD code=200" % call, 10, start=mark)
    for x in (a, b):
        x.ok("destroy", timeout=15)
        x.destroy()  # fails unless it exited with status 0

    log = k.logtext()
    invites = re.findall(r"REQ INVITE sip:bob@127\.0\.0\.1 .*", log)
    check(len(invites) >= 2, "the INVITE reached kamailio, was challenged and sent again")
    check(re.search(r"REQ INVITE sip:\S+ from \S*alice.*", log.split(invites[1])[1]) is not None,
          "the hold re-INVITEs went through the proxy (Record-Route)")
    check(re.search(r"REQ BYE sip:\S+ from \S*bob", log) is not None,
          "the callee's BYE went through the proxy")
    pat_b = harness.presence(play["B"], 1000, RATE)
    pat_a = harness.presence(play["A"], 600, RATE)
    print("B hears A:", pat_b)
    print("A hears B:", pat_a)
    check("1" * 10 in pat_b and "1" * 10 in pat_a, "audio flowed both ways")


if __name__ == "__main__":
    sys.exit(run(main))
