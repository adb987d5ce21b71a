"""Registration against kamailio: success, wrong password, unknown user,
refresh, unregistration on delete and at destroy; exit() without destroy."""
import sys
import time

from harness import Driver, Kamailio, check, free_port, local_ua, run


def main(workdir, exe, cleanup):
    k = Kamailio(workdir)
    cleanup.append(k.stop)
    reg = "sip:127.0.0.1:%d" % k.port
    d = Driver(exe, "ua", level=4)
    cleanup.append(d.kill)
    d.ok("init")
    d.ok("udp %d" % free_port())
    d.ok("tcp %d" % free_port())

    # success, with a short expiry so that a refresh comes soon
    r = d.ok("add sip:alice@127.0.0.1 %s 127.0.0.1 alice secret1 - 4" % reg)
    acc = int(r.split("acc=")[1])
    d.wait(r"EV reg acc=%d status=200 text=OK$" % acc)
    check(k.registered("alice"), "alice is registered at the registrar")
    info = d.ok("info %d" % acc)
    check("status=200 text=OK" in info, "acc_get_info gives 200 OK")
    d.wait(r"EV reg acc=%d status=200 text=OK$" % acc, timeout=10,
           what="the registration was refreshed")

    # realm "*" matches any realm; case of the realm does not matter
    r = d.ok("add sip:bob@127.0.0.1 %s * bob secret2" % reg)
    bob = int(r.split("acc=")[1])
    d.wait(r"EV reg acc=%d status=200" % bob)

    # over TCP
    r = d.ok("add sip:carol@127.0.0.1 %s;transport=tcp 127.0.0.1 carol secret3" % reg)
    tcp = int(r.split("acc=")[1])
    d.wait(r"EV reg acc=%d status=200 text=OK$" % tcp)
    check(k.registered("carol"), "carol registered over TCP")
    d.ok("del %d" % tcp)
    deadline = time.time() + 5
    while k.registered("carol") and time.time() < deadline:
        time.sleep(0.1)
    check(not k.registered("carol"), "carol unregistered over TCP")

    # wrong password, unknown user, credential for another realm
    r = d.ok("add sip:carol@127.0.0.1 %s 127.0.0.1 carol wrong" % reg)
    carol = int(r.split("acc=")[1])
    d.wait(r"EV reg acc=%d status=403 text=Forbidden$" % carol)
    r = d.ok("add sip:dave@127.0.0.1 %s 127.0.0.1 dave x" % reg)
    dave = int(r.split("acc=")[1])
    d.wait(r"EV reg acc=%d status=403 text=Forbidden$" % dave)
    r = d.ok("add sip:carol@127.0.0.1 %s other.realm carol secret3" % reg)
    other = int(r.split("acc=")[1])
    d.wait(r"EV reg acc=%d status=401 text=Unauthorized$" % other)
    check(not k.registered("carol"), "carol is not registered")
    for a in (carol, dave, other):
        d.ok("del %d" % a)

    # transport error: nobody listens on the TCP port
    r = d.ok("add sip:alice@127.0.0.1 sip:127.0.0.1:%d;transport=tcp * alice x" % free_port())
    closed = int(r.split("acc=")[1])
    d.wait(r"EV reg acc=%d status=503 text=Service Unavailable$" % closed)
    d.ok("del %d" % closed)

    # an invalid id URI adds nothing
    check(d.cmd("add <> %s * x y" % reg).startswith("ERR"), "invalid id URI refused")
    check(d.cmd("info 7").startswith("ERR"), "unknown account id refused")

    # delete: unregistration seen at the registrar, no callback afterwards
    mark = d.mark()
    d.ok("del %d" % acc)
    deadline = time.time() + 5
    while k.registered("alice") and time.time() < deadline:
        time.sleep(0.1)
    check(not k.registered("alice"), "alice unregistered after delete")
    time.sleep(1)
    late = [l for l, _ in d.lines[mark:] if l.startswith("EV reg acc=%d " % acc)]
    check(not late, "no on_reg_state after pjsua_acc_del")

    # destroy unregisters the rest
    check(k.registered("bob"), "bob still registered")
    d.destroy()
    check(not k.registered("bob"), "bob unregistered by pjsua_destroy")

    # exit() with the stack running (no pjsua_destroy) ends cleanly
    e = Driver(exe, "exiting", level=3)
    cleanup.append(e.kill)
    e.ok("init")
    e.ok("udp %d" % free_port())
    e.ok("tcp %d" % free_port())
    r = e.ok("add sip:bob@127.0.0.1 %s * bob secret2" % reg)
    e.wait(r"EV reg acc=%d status=200" % int(r.split("acc=")[1]))
    e.ok("badd sip:alice@127.0.0.1")
    status = e.exit()
    check(status == 0, "exit() with a registered account ends with status 0, not %d" % status)
    # ... and with a watcher subscribed to our presence (its final NOTIFY
    # must not go out from a static destructor)
    watched, watched_port = local_ua(exe, cleanup, "watched")
    watcher, _ = local_ua(exe, cleanup, "watcher")
    watched.ok("online 0 1 here")
    watcher.ok("badd <sip:127.0.0.1:%d>" % watched_port)
    watcher.wait(r"EV buddy id=0 status=1 text=here$", what="the watcher sees us online")
    status = watched.exit()
    check(status == 0, "exit() with a watcher subscribed ends with status 0, not %d" % status)
    watcher.destroy()

    # the password never reaches the console, Authorization values neither
    text = b"\n".join(d.all_raw())
    check(b"Authorization: Digest" in text or b"Authorization: <hidden>" in text,
          "SIP messages are logged at level 4")
    check(b"secret1" not in text and b"secret2" not in text and b"secret3" not in text,
          "passwords never printed")
    check(b"response=" not in text, "digest responses never printed")


sys.exit(run(main))
