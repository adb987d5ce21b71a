"""sips: in calls: an incoming call whose Record-Route is sips: sends its BYE
along that route over TLS; a sips: target is called over TLS; a 2xx that
the caller cannot confirm does not end the call with a 2xx."""
import os
import re
import sys

from harness import Driver, TlsPeer, check, free_port, make_certs, run
from sipp_calls_test import expect_ok, finished, uac, uas


def main(workdir, exe, cleanup):
    certs = make_certs(workdir, {"peer": "IP:127.0.0.1"})
    home = os.path.join(workdir, "home")
    os.makedirs(home)
    d = Driver(exe, "ua", level=3,
               env={"HOME": home, "SSL_CERT_FILE": os.path.join(workdir, "ca.pem")})
    cleanup.append(d.kill)
    d.ok("init clock=8000 novad=1")
    port = free_port()
    acc = int(d.ok("udp %d" % port).split("acc=")[1])
    d.ok("tls %d" % free_port())
    tport = free_port()
    peer = TlsPeer(tport, certs["peer"])
    cleanup.append(peer.stop)

    # incoming call through a proxy that record-routes with sips:
    d.ok("autoanswer 200")
    mark = d.mark()
    expect_ok(uac(workdir, "sipp_uac_sips_record_route.xml", port,
                  extra=["-key", "tlsport", str(tport)]),
              "the call with a sips: Record-Route was answered and ACKed")
    c = int(d.wait(r"EV incoming call=(\d+)", start=mark).group(1))
    d.wait(r"EV state call=%d state=CONFIRMED" % c, start=mark)
    d.ok("hangup %d" % c)
    bye = peer.wait(r"^BYE sip:sipp@127\.0\.0\.1:\d+ SIP/2\.0")
    route = re.search(r"(?im)^Route:\s*(.*)$", bye)
    check(route and "127.0.0.1:%d" % tport in route.group(1) and
          route.group(1).count(";lr") == 1,
          "the BYE followed the route over TLS: %s" % (route.group(1) if route else "-"))
    d.wait(r"EV state call=%d state=DISCONNCTD" % c, start=mark)

    # a sips: target: the INVITE goes over TLS
    mark = d.mark()
    c = int(d.ok("call %d <sips:carol@127.0.0.1:%d>" % (acc, tport)).split("call=")[1])
    inv = peer.wait(r"^INVITE sip:carol@127\.0\.0\.1:%d;transport=tls SIP/2\.0" % tport)
    check("TLS" in re.search(r"(?im)^Via:\s*SIP/2\.0/(\S+)", inv).group(1),
          "the INVITE to a sips: target went over TLS")
    d.ok("hangup %d" % c)
    d.wait(r"EV state call=%d state=DISCONNCTD" % c, start=mark)

    # an answer whose Contact cannot be reached: no ACK, and the end is
    # not reported with the 200
    p, log, sp = uas(workdir, cleanup, "sipp_uas_sips_contact.xml",
                     extra=["-key", "noport", str(free_port())])
    mark = d.mark()
    c = int(d.ok("call %d <sip:nocontact@127.0.0.1:%d>" % (acc, sp)).split("call=")[1])
    m = d.wait(r"EV state call=%d state=DISCONNCTD code=(\d+)" % c, 10, start=mark)
    check(int(m.group(1)) >= 300, "the unconfirmed call ended with %s, not a 2xx" % m.group(1))
    finished(p, log, 15)

    d.ok("destroy")
    check(d.destroy() == 0, "the driver ended cleanly")


if __name__ == "__main__":
    sys.exit(run(main))
