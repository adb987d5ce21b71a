"""Two processes over the layer, each with its own account: presence both
ways (online, note change, offline) and messages with typing, directly
(local accounts) or through kamailio (registered accounts, digest auth on
SUBSCRIBE and MESSAGE)."""
import sys

from harness import Driver, Kamailio, check, free_port, local_ua, run


def setup_direct(workdir, exe, cleanup):
    a, pa = local_ua(exe, cleanup, "a")
    b, pb = local_ua(exe, cleanup, "b")
    return a, b, "<sip:127.0.0.1:%d>" % pb, "<sip:127.0.0.1:%d>" % pa, 0, pa


def setup_kamailio(workdir, exe, cleanup):
    k = Kamailio(workdir)
    cleanup.append(k.stop)
    proxy = "sip:127.0.0.1:%d" % k.port
    a = Driver(exe, "a")
    b = Driver(exe, "b")
    cleanup += [a.kill, b.kill]
    accs = []
    for d, user, pw in ((a, "alice", "secret1"), (b, "bob", "secret2")):
        d.ok("init")
        d.ok("udp %d" % free_port())
        d.ok("local 0 1")
        r = d.ok("add sip:%s@127.0.0.1 %s * %s %s %s" % (user, proxy, user, pw, proxy))
        acc = int(r.split("acc=")[1])
        d.wait(r"EV reg acc=%d status=200" % acc)
        accs.append(acc)
    check(accs[0] == accs[1], "both accounts have the same id")
    return a, b, "<sip:bob@127.0.0.1>", "<sip:alice@127.0.0.1>", accs[0], None


def main(workdir, exe, cleanup):
    mode = sys.argv[2]
    a, b, b_uri, a_uri, acc, a_port = (setup_direct if mode == "direct" else setup_kamailio)(
        workdir, exe, cleanup)

    a.ok("online %d 1 At my desk" % acc)
    b.ok("online %d 1" % acc)

    # a watches b, b watches a; SENT is reported inline with "?"
    mark = a.mark()
    a.ok("badd %s" % b_uri)
    lines = [l for l, _ in a.lines[mark:]]
    first = next(i for i, l in enumerate(lines) if l.startswith("EV buddy id=0 "))
    check(first < lines.index("R OK buddy=0") and
          ("status=0 text=?" in lines[first] or "status=1 text=Online" in lines[first]),
          "the first state is reported inside pjsua_buddy_add: " + lines[first])
    a.wait(r"EV buddy id=0 status=1 text=Online$", start=mark, what="a sees b online")
    b.ok("badd %s" % a_uri)
    b.wait(r"EV buddy id=0 status=1 text=At my desk$",
           what="presence both ways, with the note")

    # note change and offline are re-NOTIFYed
    mark = a.mark()
    b.ok("online %d 1 Out to lunch <&> \"ok\"" % acc)
    a.wait(r"EV buddy id=0 status=1 text=Out to lunch <&> \"ok\"$", start=mark)
    b.ok("online %d 0" % acc)
    a.wait(r"EV buddy id=0 status=2 text=Offline$", start=mark)
    check("status=2 text=Offline" in a.ok("binfo 0"), "buddy_get_info after offline")
    mark = b.mark()
    a.ok("online %d 0 Gone home" % acc)
    b.wait(r"EV buddy id=0 status=2 text=Gone home$", start=mark)

    # messages and typing, UTF-8 intact
    a.ok("typing %d %s 1" % (acc, b_uri))
    b.wait(r"EV typing from=%s\|typing=1$" % a_uri)
    a.ok("im %d %s Grüße, Bob! ☺" % (acc, b_uri))
    m = b.wait(r"EV pager from=(.*)\|to=(.*)\|mime=(.*)\|body=(.*)$")
    check(m.group(1) == a_uri, "From printed as <uri>: " + m.group(1))
    check(m.group(3) == "text/plain", "mime is text/plain")
    check(m.group(4) == "Grüße, Bob! ☺", "body arrives intact")
    a.ok("typing %d %s 0" % (acc, b_uri))
    b.wait(r"EV typing from=.*\|typing=0$")
    b.ok("im %d %s" % (acc, a_uri))
    a.wait(r"EV pager from=(.*)\|to=.*\|mime=text/plain\|body=$",
           what="an empty message is delivered")
    b.ok("imtype %d %s text/x-test;charset=UTF-8 data" % (acc, a_uri))
    a.wait(r"EV pager from=.*\|mime=text/x-test\|body=data$",
           what="mime passed without parameters")
    check(a.cmd("im 5 %s x" % b_uri).startswith("ERR"), "unknown account refused")
    check(a.cmd("im %d <> x" % acc).startswith("ERR"), "bad destination refused")

    # removing a buddy: no callback afterwards; b's watcher ends
    mark = a.mark()
    a.ok("bdel 0")
    check(a.cmd("binfo 0").startswith("ERR"), "deleted buddy is invalid")
    b.ok("online %d 1 back" % acc)
    a.ok("sleep 700")
    check(not [l for l, _ in a.lines[mark:] if l.startswith("EV buddy")],
          "no on_buddy_state after pjsua_buddy_del")

    # b going away ends a's... (a no longer watches); b's buddy sees a leave
    mark = b.mark()
    a.destroy()
    b.wait(r"EV buddy id=0 status=0 text=\?$", start=mark,
           what="termination reported as unknown")
    b.wait(r"presence subscription to .* ended: noresource$", start=mark,
           what="the shutdown NOTIFY gives the reason noresource")
    if mode == "direct":
        # a comes back on the same port: b subscribes again by itself
        a2, _ = local_ua(exe, cleanup, "a2", port=a_port)
        a2.ok("online 0 1 Back again")
        b.wait(r"EV buddy id=0 status=1 text=Back again$", timeout=20, start=mark,
               what="resubscribed after the termination")
        a2.destroy()
    b.destroy()
    for d in (a, b):
        for raw in d.all_raw():
            raw.decode("utf-8")
        check(not any(l.startswith("EV late-callback") for l, _ in d.lines),
              "%s: no callback after destroy" % d.name)


sys.exit(run(main))
