"""1,100 idle TCP connections to the layer (more than libre's default
descriptor table holds): a call is still answered and the connections are
still held; once idle for a while, all but the per-peer cap of them are
closed."""
import os
import resource
import socket
import sys
import time

from harness import Driver, TestFailure, check, free_port, run
from sipp_calls_test import expect_ok, uac

IDLE = 1100
PER_PEER = 64          # idle incoming connections a peer may keep


def open_fds(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def main(workdir, exe, cleanup):
    # room for the connections at both ends; the driver inherits the limit
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 2 * IDLE
    if soft != resource.RLIM_INFINITY and soft < want:
        try:  # root may raise the hard limit too
            resource.setrlimit(resource.RLIMIT_NOFILE, (want, max(hard, want)))
        except (ValueError, OSError):
            raise TestFailure("the descriptor limit (%d) is below %d" % (hard, want))
    home = os.path.join(workdir, "home")
    os.makedirs(home)
    d = Driver(exe, "ua", level=3, env={"HOME": home})
    cleanup.append(d.kill)
    d.ok("init clock=8000 novad=1")
    port = free_port()
    d.ok("udp %d" % port)
    d.ok("tcp %d" % port)
    d.ok("autoanswer 200")

    idle = []
    cleanup.append(lambda: [s.close() for s in idle])

    # A keep-alive (RFC 5626 CRLF ping) restarts a connection's idle time:
    # on a loaded machine connecting takes long, and connections made first
    # must not reach the idle limit before the last one is made.
    def ping_all():
        for s in idle:
            s.sendall(b"\r\n\r\n")
    pinged = time.time()
    for _ in range(IDLE):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.connect(("127.0.0.1", port))
        idle.append(s)
        if time.time() - pinged > 3:
            ping_all()
            pinged = time.time()
    ping_all()
    t_connect = time.time()
    deadline = time.time() + 10
    while open_fds(d.proc.pid) < IDLE and time.time() < deadline:
        time.sleep(0.1)
    check(open_fds(d.proc.pid) >= IDLE, "the layer holds %d descriptors" % open_fds(d.proc.pid))

    mark = d.mark()
    expect_ok(uac(workdir, "sipp_uac_hold.xml", port), "a call is answered meanwhile")
    d.wait(r"EV state call=\d+ state=CONFIRMED", start=mark)
    d.wait(r"EV state call=\d+ state=DISCONNCTD", start=mark)
    # the idle connections were neither closed nor reset meanwhile
    def still_open(s):
        s.setblocking(False)
        try:
            return s.recv(1) != b""
        except BlockingIOError:
            return True
        except OSError:
            return False
    check(all(still_open(s) for s in idle), "every idle connection is still open")

    # idle for 10 s: the layer keeps the cap and closes the rest (before
    # libre's own 32 s limit for connections that never speak)
    while time.time() - t_connect < 28:
        left = sum(1 for s in idle if still_open(s))
        if left <= PER_PEER:
            break
        time.sleep(0.5)
    check(left == PER_PEER and time.time() - t_connect < 30,
          "%d idle connections kept after %.0f s" % (left, time.time() - t_connect))
    d.ok("destroy", timeout=15)
    d.destroy()  # fails unless it exited with status 0


if __name__ == "__main__":
    sys.exit(run(main))
