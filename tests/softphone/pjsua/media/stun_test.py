"""STUN for media: with a STUN server set, the RTP socket's mapped address
goes into the SDP offer (a STUN server in the test reports 127.0.0.2 and the
port it saw); without an answer the call goes on with the local address."""
import os
import socket
import struct
import sys
import threading
import time

from harness import Driver, check, free_port, run, sipp

HERE = os.path.dirname(os.path.abspath(__file__))

MAGIC = 0x2112A442


class StunServer:
    """Answers Binding requests with XOR-MAPPED-ADDRESS 127.0.0.2:<source port>."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.seen = []
        self.stop = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stop:
            try:
                data, src = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            if len(data) < 20:
                continue
            mtype, _, magic = struct.unpack("!HHI", data[:8])
            if mtype != 0x0001 or magic != MAGIC:
                continue
            self.seen.append(src)
            txn = data[8:20]
            ip = struct.unpack("!I", socket.inet_aton("127.0.0.2"))[0] ^ MAGIC
            attr = struct.pack("!HHBBHI", 0x0020, 8, 0, 1, src[1] ^ (MAGIC >> 16), ip)
            self.sock.sendto(struct.pack("!HHI", 0x0101, len(attr), MAGIC) + txn + attr, src)

    def close(self):
        self.stop = True
        self.thread.join(2)
        self.sock.close()


def main(workdir, exe, cleanup):
    srv = StunServer()
    cleanup.append(srv.close)
    empty = os.path.join(workdir, "home")
    os.makedirs(empty)
    d = Driver(exe, "ua", level=4, env={"HOME": empty})
    cleanup.append(d.kill)
    d.ok("init clock=8000 stun=127.0.0.1:%d" % srv.port)
    acc = int(d.ok("udp %d" % free_port()).split("acc=")[1])
    sp = free_port()
    p, log = sipp(workdir, os.path.join(HERE, "sipp_uas_stun.xml"), "", sp, timeout=10,
                  background=True, extra=["-mp", str(free_port(4))])
    cleanup.append(lambda: p.poll() is None and p.kill())
    time.sleep(0.3)
    mark = d.mark()
    c = int(d.ok("call %d <sip:stun@127.0.0.1:%d>" % (acc, sp)).split("call=")[1])
    d.wait(r"EV state call=%d state=CALLING" % c, 5, start=mark)
    d.wait(r"EV state call=%d state=DISCONNCTD code=486" % c, 10, start=mark)
    rc = p.wait(10)
    log.seek(0)
    text = log.read()
    if rc:
        print(text)
    check(rc == 0, "the offer carried the STUN server's address")
    check(len(srv.seen) >= 1, "the layer asked the STUN server")
    d.ok("destroy")
    d.destroy()  # fails unless it exited with status 0

    # a STUN server that never answers: the call goes out after a time-out
    dead = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    dead.bind(("127.0.0.1", 0))
    cleanup.append(dead.close)
    d2 = Driver(exe, "ua2", level=3, env={"HOME": empty})
    cleanup.append(d2.kill)
    d2.ok("init clock=8000 stun=127.0.0.1:%d" % dead.getsockname()[1])
    acc = int(d2.ok("udp %d" % free_port()).split("acc=")[1])
    b = Driver(exe, "callee", level=3, env={"HOME": empty})
    cleanup.append(b.kill)
    b.ok("init clock=8000")
    bp = free_port()
    b.ok("udp %d" % bp)
    b.ok("autoanswer 200")
    t0 = time.time()
    c = int(d2.ok("call %d <sip:127.0.0.1:%d>" % (acc, bp)).split("call=")[1])
    d2.wait(r"EV state call=%d state=CONFIRMED" % c, 10, start=0)
    check(time.time() - t0 < 5, "without a STUN answer the call still connects")
    d2.ok("hangup %d" % c)
    for x in (d2, b):
        x.ok("destroy")
        x.destroy()  # fails unless it exited with status 0


if __name__ == "__main__":
    sys.exit(run(main))
