"""An INVITE that arrives while the layer shuts down is refused with 480 and
reported to no one. The window is held open by a registrar that answers the
REGISTER but never the unregistration: pjsua_destroy then waits for it, and
the INVITE is sent as soon as the unregistration arrives (after the calls
have been hung up, before the stack stops)."""
import os
import random
import re
import socket
import sys
import time

from harness import Driver, check, free_port, run, sip_request


def reply_200(sock, data, src):
    head = data.split(b"\r\n\r\n", 1)[0].decode(errors="replace").split("\r\n")
    keep = [h for h in head[1:] if re.match(r"(?i)(via|v|from|f|to|t|call-id|i|cseq|contact|m):", h)]
    to = [i for i, h in enumerate(keep) if re.match(r"(?i)(to|t):", h)]
    for i in to:
        if ";tag=" not in keep[i]:
            keep[i] += ";tag=%x" % random.getrandbits(32)
    msg = "SIP/2.0 200 OK\r\n" + "\r\n".join(keep) + "\r\nContent-Length: 0\r\n\r\n"
    sock.sendto(msg.encode(), src)


def unregistering(data):
    text = data.decode(errors="replace")
    return re.search(r"(?im)^(expires:\s*0\s*$)|(;expires=0\b)", text) is not None


def main(workdir, exe, cleanup):
    reg = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    cleanup.append(reg.close)
    reg.bind(("127.0.0.1", free_port()))
    reg.settimeout(10)
    rport = reg.getsockname()[1]

    home = os.path.join(workdir, "home")
    os.makedirs(home)
    d = Driver(exe, "A", level=3, env={"HOME": home})
    cleanup.append(d.kill)
    d.ok("init clock=8000 novad=1")
    port = free_port()
    d.ok("udp %d" % port)
    acc = int(d.ok("add sip:alice@127.0.0.1 sip:127.0.0.1:%d * alice pw -" % rport).split("acc=")[1])
    data, src = reg.recvfrom(65535)
    check(data.startswith(b"REGISTER ") and not unregistering(data), "the account registers")
    reply_200(reg, data, src)
    d.wait(r"EV reg acc=%d status=200" % acc, 10)

    d.proc.stdin.write(b"destroy\n")
    d.proc.stdin.flush()
    deadline = time.time() + 10
    while True:
        reg.settimeout(max(0.1, deadline - time.time()))
        data, src = reg.recvfrom(65535)
        if data.startswith(b"REGISTER ") and unregistering(data):
            break
    # the layer now waits for the unregistration's answer: it is shutting down
    sdp = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio %d RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n" % free_port()).encode()
    code = sip_request(port, "INVITE",
                       ["From: <sip:bob@127.0.0.1>;tag=%x" % random.getrandbits(32),
                        "Contact: <sip:bob@127.0.0.1:%d>" % free_port(),
                        "Content-Type: application/sdp"], sdp, timeout=3.0,
                       ruri="sip:alice@127.0.0.1:%d" % port)
    check(code == 480, "an INVITE during shutdown is refused with 480 (got %s)" % code)
    d.wait(r"^R OK$", 15)
    check(d.destroy() == 0, "the layer ended cleanly")
    check(not any(l.startswith("EV incoming") for l, _ in d.lines), "no incoming call was reported")


if __name__ == "__main__":
    sys.exit(run(main))
