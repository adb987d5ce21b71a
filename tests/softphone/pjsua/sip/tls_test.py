"""TLS: a listener with a certificate accepts a MESSAGE from a client that
trusts its CA; the client refuses an untrusted certificate and one issued
for another name."""
import os
import socket
import sys

from harness import Driver, TlsPeer, check, free_port, make_certs, run


def make_test_certs(workdir):
    return make_certs(workdir, {"good": "IP:127.0.0.1", "wrong": "DNS:wrong.example",
                                "named": "DNS:localhost"})


def server(exe, name, cleanup, cert):
    d = Driver(exe, name)
    cleanup.append(d.kill)
    port = free_port()
    d.ok("init")
    d.ok("tls %d 127.0.0.1 - %s %s" % (port, cert[0], cert[1]))
    d.ok("local 0 1")
    return d, port


def main(workdir, exe, cleanup):
    certs = make_test_certs(workdir)
    good, gport = server(exe, "good", cleanup, certs["good"])
    wrong, wport = server(exe, "wrong", cleanup, certs["wrong"])

    trusting = Driver(exe, "client", env={"SSL_CERT_FILE": os.path.join(workdir, "ca.pem")})
    plain = Driver(exe, "plain", env={"SSL_CERT_FILE": os.path.join(workdir, "none.pem")})
    cleanup += [trusting.kill, plain.kill]
    for c in (trusting, plain):
        c.ok("init")
        mark = c.mark()
        c.ok("tls %d" % free_port())
        c.wait(r"TLS listener has no certificate", start=mark,
               what="%s: a TLS listener without certificate says so" % c.name)
        c.ok("local 0 1")

    trusting.ok("im 0 <sip:127.0.0.1:%d;transport=tls> over TLS" % gport)
    good.wait(r"EV pager from=<sip:127.0.0.1:\d+;transport=tls>\|.*body=over TLS$",
              what="MESSAGE delivered to a server with a trusted certificate")
    trusting.ok("im 0 <sips:127.0.0.1:%d> to a sips URI" % gport)
    good.wait(r"EV pager from=.*\|.*body=to a sips URI$", what="a sips: URI goes over TLS")

    # by host name: the certificate is checked against the name, which the
    # client also sends as the server name (SNI)
    if socket.gethostbyname("localhost") == "127.0.0.1":
        nport = free_port()
        named = TlsPeer(nport, certs["named"])
        cleanup.append(named.stop)
        trusting.ok("im 0 <sips:localhost:%d> by name" % nport)
        named.wait(r"^MESSAGE sip:localhost:%d" % nport)
        check(named.server_names == ["localhost"],
              "server name sent: %s" % named.server_names)

    # plain TCP next to TLS
    tport = free_port()
    good.ok("tcp %d" % tport)
    trusting.ok("tcp %d" % free_port())
    trusting.ok("im 0 <sip:127.0.0.1:%d;transport=tcp> over TCP" % tport)
    good.wait(r"EV pager from=.*\|.*body=over TCP$", what="MESSAGE over TCP")

    trusting.ok("im 0 <sip:127.0.0.1:%d;transport=tls> to the wrong name" % wport)
    trusting.wait(r"certificate does not match 127.0.0.1")
    plain.ok("im 0 <sip:127.0.0.1:%d;transport=tls> untrusted" % gport)
    plain.wait(r"certificate verification failed")
    good.ok("sleep 300")
    wrong.ok("sleep 300")
    check(not any("body=untrusted" in l for l, _ in good.lines), "untrusted: nothing delivered")
    check(not any("wrong name" in l for l, _ in wrong.lines), "wrong name: nothing delivered")
    for d in (trusting, plain, good, wrong):
        d.destroy()


sys.exit(run(main))
