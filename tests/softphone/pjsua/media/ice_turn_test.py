"""ICE with STUN and TURN: coturn on loopback (static credential); two
instances with ICE on offer host, server-reflexive and relayed candidates,
run the connectivity checks and talk. A wrong TURN password leaves out the
relayed candidate and the call still works. A peer without ICE (sipp's RTP
echo) reaches the relayed address, with the relay reached over UDP and over
TCP: coturn's counters show the RTP relayed and the echoed tone is heard."""
import os
import re
import signal
import subprocess
import sys
import time

from harness import Driver, TestFailure, check, free_port, run, sipp
import harness

HERE = os.path.dirname(os.path.abspath(__file__))

RATE = 8000


def start_coturn(workdir, cleanup):
    port = free_port()
    lo = free_port(40)
    d = os.path.join(workdir, "coturn")
    os.makedirs(d)
    log = open(os.path.join(d, "turn.log"), "w+")
    p = subprocess.Popen(
        ["turnserver", "-v", "-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
         "--listening-port=%d" % port, "--min-port=%d" % lo, "--max-port=%d" % (lo + 39),
         "--lt-cred-mech", "--user=tuser:tpass", "--realm=test.realm", "--no-tls",
         "--no-dtls", "--no-cli", "--allow-loopback-peers", "--no-stdout-log",
         "-l", os.path.join(d, "turn.log"), "--pidfile", os.path.join(d, "turn.pid"),
         "--userdb", os.path.join(d, "turndb")],
        stdout=log, stderr=subprocess.STDOUT, start_new_session=True)

    def stop():
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
    cleanup.append(stop)
    time.sleep(0.5)
    if p.poll() is not None:
        raise TestFailure("turnserver did not start")
    return port, d


def call_pair(workdir, exe, cleanup, tag, turn_port, password):
    d, play = {}, {}
    for name, freq in (("A", 1000), ("B", 600)):
        home, play[name] = harness.make_home(workdir, tag + name.lower(), freq, RATE)
        d[name] = Driver(exe, tag + name, level=4, env={"HOME": home})
        cleanup.append(d[name].kill)
        d[name].ok("init clock=%d novad=1 ice=1 stun=127.0.0.1:%d turn=127.0.0.1:%d "
                   "turnuser=tuser turnpass=%s" % (RATE, turn_port, turn_port, password))
    pb = free_port()
    d["A"].ok("udp %d" % free_port())
    d["B"].ok("udp %d" % pb)
    d["B"].ok("autoanswer 200")
    a, b = d["A"], d["B"]
    c = int(a.ok("call 0 <sip:127.0.0.1:%d>" % pb).split("call=")[1])
    a.wait(r"EV state call=%d state=CONFIRMED" % c, 10, start=0)
    a.wait(r"ICE selected", 10, start=0)
    b.wait(r"ICE selected", 10, start=0)
    time.sleep(1.5)
    a.ok("dump %d 2048" % c)
    a.ok("hangup %d" % c)
    for x in (a, b):
        x.ok("destroy")
        check(x.destroy() == 0, "%s ended cleanly" % x.name)
    offer = "\n".join(l for l, _ in a.lines if l.startswith("a=candidate") or l.startswith("c=") or
                      l.startswith("m=audio"))
    return a, b, play, offer


def main(workdir, exe, cleanup):
    turn, turn_dir = start_coturn(workdir, cleanup)
    a, b, play, sdp = call_pair(workdir, exe, cleanup, "ok", turn, "tpass")
    print(sdp)
    check(re.search(r"a=candidate:\S+ 1 UDP \d+ 127\.0\.0\.1 \d+ typ host", sdp), "host candidate offered")
    check(re.search(r"typ relay", sdp), "relayed candidate from TURN offered")
    check(re.search(r"c=IN IP4 127\.0\.0\.1", sdp), "a default address is given")
    dump = "\n".join(l for l, _ in a.lines if l.startswith("DUMP "))
    check(", ICE host" in dump, "the dump names the candidate type ICE chose")
    for name, other, freq in (("A", "B", 600), ("B", "A", 1000)):
        pat = harness.presence(play[name], freq, RATE)
        print("%s hears %s: %s" % (name, other, pat))
        check("1" * 10 in pat, "%s hears %s over the pair ICE chose" % (name, other))

    a, b, play, sdp = call_pair(workdir, exe, cleanup, "bad", turn, "wrong")
    check(not re.search(r"typ relay", sdp), "no relayed candidate with a wrong TURN password")
    pat = harness.presence(play["B"], 1000, RATE)
    check("1" * 10 in pat, "the call still has audio")

    # a peer without ICE (sipp echoing RTP) gets the relayed address as the
    # default: the media go through the relay both ways, over UDP and over
    # a TCP connection to the server
    for tcp in (False, True):
        rx, pat = relay_call(workdir, exe, cleanup, turn, tcp)
        via = "TCP" if tcp else "UDP"
        print("echo heard over %s: %s" % (via, pat))
        check(rx > 20, "RTP came back from the echo through the relay over %s (%d packets)"
              % (via, rx))
        check("1" * 10 in pat, "the echoed tone is heard (relay over %s)" % via)
    deadline = time.time() + 5
    udp = tcp = []
    while time.time() < deadline:
        udp, tcp = relayed(turn_dir)
        if any(r > 20 for r in udp) and any(r > 20 for r in tcp):
            break
        time.sleep(0.2)
    print("relayed packets per allocation: UDP %s, TCP %s" % (udp, tcp))
    check(any(r > 20 for r in udp), "the TURN server relayed the call's RTP (UDP client)")
    check(any(r > 20 for r in tcp), "the TURN server relayed the call's RTP (TCP client)")


def relay_call(workdir, exe, cleanup, turn, tcp):
    """A call with ICE and TURN to sipp's RTP echo: the RTP packets received
    and the presence of the caller's own tone in what it played."""
    tag = "relay-tcp" if tcp else "relay"
    home, play = harness.make_home(workdir, tag, 1000, RATE)
    d = Driver(exe, tag, level=3, env={"HOME": home})
    cleanup.append(d.kill)
    d.ok("init clock=%d novad=1 ice=1 turn=127.0.0.1:%d turnuser=tuser turnpass=tpass%s"
         % (RATE, turn, " turntcp=1" if tcp else ""))
    acc = int(d.ok("udp %d" % free_port()).split("acc=")[1])
    sp = free_port()
    # sipp binds its media port and the three above it
    p, log = sipp(workdir, os.path.join(HERE, "..", "call", "sipp_uas_echo.xml"), "", sp,
                  extra=["-mp", str(free_port(4)), "-rtp_echo"], timeout=20, background=True)
    cleanup.append(lambda: p.poll() is None and p.kill())
    time.sleep(0.5)
    c = int(d.ok("call %d <sip:echo@127.0.0.1:%d>" % (acc, sp)).split("call=")[1])
    d.wait(r"EV state call=%d state=CONFIRMED" % c, 10, start=0)
    time.sleep(1.5)
    d.ok("dump %d 2048" % c)
    dump = "\n".join(l for l, _ in d.lines if l.startswith("DUMP "))
    rx = re.findall(r"RX pt=\d+, packets=(\d+)", dump)
    d.ok("hangup %d" % c)
    p.wait(15)
    d.ok("destroy")
    check(d.destroy() == 0, "%s ended cleanly" % d.name)
    return (int(rx[-1]) if rx else 0), harness.presence(play, 1000, RATE)


def relayed(turn_dir):
    """Packets relayed from the peer per allocation, by the client's
    transport, from coturn's log."""
    text = ""
    for name in os.listdir(turn_dir):  # coturn adds the date to the log's name
        if name.startswith("turn") and name.endswith(".log"):
            with open(os.path.join(turn_dir, name)) as f:
                text += f.read()
    tcp_clients = set(re.findall(r"tcp or tls connected to: (\S+)", text))
    udp, tcp = [], []
    for m in re.finditer(r"session (\d+): peer usage: .*?rp=(\d+)", text):
        closed = re.search(r"session %s: closed .*?remote (\S+)," % m.group(1), text)
        over_tcp = closed is not None and closed.group(1) in tcp_clients
        (tcp if over_tcp else udp).append(int(m.group(2)))
    return udp, tcp

if __name__ == "__main__":
    sys.exit(run(main))
