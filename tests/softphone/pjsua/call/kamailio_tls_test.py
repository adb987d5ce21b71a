"""kamailio as TLS registrar and proxy given as sips: URIs (its certificate
from a CA the test makes): two parties register, call each other and hang
up; a third registers and sends itself a MESSAGE through the proxy. Every
request reaches kamailio over TLS, with one ";lr" in its Route."""
import os
import re
import sys

from harness import Driver, Kamailio, check, free_port, make_certs, run

def main(workdir, exe, cleanup):
    pjsua_driver = sys.argv[2]
    certs = make_certs(workdir, {"kamailio": "IP:127.0.0.1", "ua": "IP:127.0.0.1"})
    k = Kamailio(workdir, tls_cert=certs["kamailio"])
    cleanup.append(k.stop)
    server = "sips:127.0.0.1:%d" % k.tls_port
    home = os.path.join(workdir, "home")
    os.makedirs(home)
    env = {"HOME": home, "SSL_CERT_FILE": os.path.join(workdir, "ca.pem")}
    cert = "%s %s" % certs["ua"]

    d, acc = {}, {}
    for name, user, pw in (("A", "alice", "secret1"), ("B", "bob", "secret2")):
        d[name] = Driver(exe, name, level=3, env=env)
        cleanup.append(d[name].kill)
        d[name].ok("init clock=8000 novad=1")
        d[name].ok("udp %d" % free_port())
        d[name].ok("tls %d %s" % (free_port(), cert))
        r = d[name].ok("add sips:%s@127.0.0.1 %s * %s %s %s" % (user, server, user, pw, server))
        acc[name] = int(r.split("acc=")[1])
        d[name].wait(r"EV reg acc=%d status=200" % acc[name], 10,
                     what="%s registered with a sips: registrar" % name)
    a, b = d["A"], d["B"]
    b.ok("autoanswer 200")
    c = int(a.ok("call %d <sips:bob@127.0.0.1>" % acc["A"]).split("call=")[1])
    m = b.wait(r"EV incoming call=(\d+) acc=%d" % acc["B"], 10, start=0)
    bc = int(m.group(1))
    a.wait(r"EV state call=%d state=CONFIRMED" % c, 10, start=0,
           what="the caller's call through the sips: proxy was answered and confirmed")
    b.wait(r"EV state call=%d state=CONFIRMED" % bc, 10, start=0,
           what="the callee's call through the sips: proxy was confirmed")
    mark = b.mark()
    a.ok("hangup %d" % c)
    b.wait(r"EV state call=%d state=DISCONNCTD" % bc, 10, start=mark,
           what="the caller's BYE reached the callee through the proxy")

    m = Driver(pjsua_driver, "M", env=env)
    cleanup.append(m.kill)
    m.ok("init")
    m.ok("tls %d 127.0.0.1 - %s" % (free_port(), cert))
    r = m.ok("add sips:carol@127.0.0.1 %s * carol secret3 %s" % (server, server))
    macc = int(r.split("acc=")[1])
    m.wait(r"EV reg acc=%d status=200" % macc, 10)
    m.ok("im %d <sips:carol@127.0.0.1> through the TLS proxy" % macc)
    m.wait(r"EV pager from=.*carol@127\.0\.0\.1.*\|body=through the TLS proxy$", 10)
    m.wait(r"MESSAGE to sip:carol@127\.0\.0\.1;transport=tls: 200 OK", 10,
           what="a MESSAGE went through the sips: proxy and was answered")
    for x in (a, b):
        x.ok("destroy", timeout=15)
    m.destroy()

    log = k.logtext()
    reqs = re.findall(r"REQ (\w+) .*\(src [0-9.]+:\d+ (\w+)\).* route=(.*)", log)
    methods = {r[0] for r in reqs}
    check({"REGISTER", "INVITE", "ACK", "BYE", "MESSAGE"} <= methods,
          "kamailio saw %s" % sorted(methods))
    from_layer = [r for r in reqs if r[0] in ("REGISTER", "INVITE", "MESSAGE")]
    check(all(r[1] == "tls" for r in from_layer), "every request came over TLS")
    check(all(";lr;lr" not in r[2] and "<null>" not in r[2] for r in from_layer),
          "each Route carries one ;lr: %s" % sorted({r[2] for r in from_layer}))


if __name__ == "__main__":
    sys.exit(run(main))
