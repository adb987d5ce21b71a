"""sipp as caller and callee: answer with remote hold, reject, cancel while
ringing, no common codec (488), mandatory SRTP against a plain offer (488),
busy past max_calls (486), a call to sipp's RTP echo whose dump counts
received packets, and a BYE challenged after the call has gone."""
import os
import re
import sys
import time

from harness import Driver, check, free_port, run, sipp

HERE = os.path.dirname(os.path.abspath(__file__))

def scenario(name):
    return os.path.join(HERE, name)


def uac(workdir, name, port, timeout=15, background=False, extra=()):
    """sipp calls the driver listening on port. sipp binds its media port and
    the three above it (RTCP, video RTP and RTCP)."""
    return sipp(workdir, scenario(name), "127.0.0.1:%d" % port, free_port(),
                extra=["-mp", str(free_port(4))] + list(extra), timeout=timeout,
                background=background)


def uas(workdir, cleanup, name, timeout=10, extra=()):
    """sipp answers one call on a free port, in the background; returns
    (process, log, port)."""
    port = free_port()
    p, log = sipp(workdir, scenario(name), "", port, timeout=timeout, background=True,
                  extra=["-mp", str(free_port(4))] + list(extra))
    cleanup.append(lambda: p.poll() is None and p.kill())
    time.sleep(0.5)
    return p, log, port


def finished(p, log, timeout=15):
    """sipp's exit status once it ends; its log is printed when it failed."""
    rc = p.wait(timeout)
    log.seek(0)
    if rc:
        print(log.read())
    return rc


def expect_ok(result, what):
    rc, text = result
    if rc != 0:
        print(text)
    check(rc == 0, what)


def main(workdir, exe, cleanup):
    # no sound device: an empty throwaway HOME with ALSA's stock setup
    empty = os.path.join(workdir, "home")
    os.makedirs(empty)
    env = {"HOME": empty}
    d = Driver(exe, "ua", level=3, env=env)
    cleanup.append(d.kill)
    d.ok("init clock=8000 novad=1")
    port = free_port()
    acc = int(d.ok("udp %d" % port).split("acc=")[1])

    # answered, then held by the remote side, then hung up by it
    d.ok("autoanswer 200")
    mark = d.mark()
    expect_ok(uac(workdir, "sipp_uac_hold.xml", port), "sipp call answered, held and ended")
    m = d.wait(r"EV incoming call=(\d+) acc=%d state=INCOMING remote=\"Sipp Caller\" <sip:sipp@127.0.0.1:\d+>$" % acc,
               start=mark)
    c = int(m.group(1))
    d.wait(r"EV media call=%d status=1" % c, start=mark, what="the layer saw ACTIVE")
    d.wait(r"EV media call=%d status=3" % c, start=mark, what="the layer saw REMOTE_HOLD")
    d.wait(r"EV state call=%d state=DISCONNCTD" % c, start=mark,
           what="the layer saw the remote hang-up")

    # a re-INVITE whose SDP is compressed is refused with 415; the call
    # goes on as it was
    mark = d.mark()
    expect_ok(uac(workdir, "sipp_uac_reinvite_encoded.xml", port),
              "a compressed re-INVITE offer got 415, then the call ended normally")
    m = d.wait(r"EV state call=(\d+) state=DISCONNCTD", start=mark)
    check(not [l for l, _ in d.lines[mark:] if re.match(r"EV media call=%s status=[^1]" % m.group(1), l)],
          "the media stayed active")

    # rejected by the application
    d.ok("autoanswer 486")
    expect_ok(uac(workdir, "sipp_uac_reject.xml", port), "sipp call rejected with 486")

    # cancelled while ringing: the application never answers
    d.ok("autoanswer 0")
    mark = d.mark()
    expect_ok(uac(workdir, "sipp_uac_cancel.xml", port), "CANCEL answered 200, INVITE 487")
    m = d.wait(r"EV incoming call=(\d+)", start=mark)
    d.wait(r"EV state call=%s state=DISCONNCTD" % m.group(1), start=mark)

    # no common codec: refused by the layer without asking the application
    mark = d.mark()
    expect_ok(uac(workdir, "sipp_uac_nocodec.xml", port), "no common codec gives 488")
    check(not any("EV incoming" in l for l, _ in d.lines[mark:]),
          "the application was not asked about the 488 call")

    # sipp answers and echoes our RTP; the dump counts what came back
    p, log, sp = uas(workdir, cleanup, "sipp_uas_echo.xml", timeout=20, extra=["-rtp_echo"])
    r = d.ok("call %d <sip:echo@127.0.0.1:%d>" % (acc, sp))
    c = int(r.split("call=")[1])
    d.wait(r"EV state call=%d state=CONFIRMED" % c, start=0)
    time.sleep(1.5)
    d.ok("dump %d 2048" % c)
    dump = "\n".join(l for l, _ in d.lines if l.startswith("DUMP "))
    rx = re.findall(r"RX pt=0, packets=(\d+)", dump)
    check(rx and int(rx[-1]) > 20, "RTP echoed by sipp counted in the dump (%s)" % (rx[-1] if rx else "-"))
    d.ok("hangup %d" % c)
    check(finished(p, log) == 0, "sipp saw the BYE")
    # we call: sipp refuses with 486
    p, log, sp = uas(workdir, cleanup, "sipp_uas_busy.xml")
    mark = d.mark()
    c = int(d.ok("call %d <sip:busy@127.0.0.1:%d>" % (acc, sp)).split("call=")[1])
    d.wait(r"EV state call=%d state=DISCONNCTD code=486" % c, 10, start=mark)
    check(finished(p, log, 10) == 0, "a call refused by the callee ends with its 486")

    # we call: sipp rings; we hang up while it rings (CANCEL)
    p, log, sp = uas(workdir, cleanup, "sipp_uas_ring.xml")
    mark = d.mark()
    c = int(d.ok("call %d <sip:ring@127.0.0.1:%d>" % (acc, sp)).split("call=")[1])
    d.wait(r"EV state call=%d state=EARLY code=180" % c, 10, start=mark)
    mark = d.mark()
    d.ok("hangup %d" % c)
    d.wait(r"EV state call=%d state=DISCONNCTD" % c, 10, start=mark)
    check(finished(p, log, 10) == 0, "hanging up while it rings sends CANCEL")

    # we call with an account that has credentials and hang up; the BYE is
    # challenged after the call is gone and sent again with them
    me = int(d.ok("add sip:me@127.0.0.1 - call.realm me pw -").split("acc=")[1])
    p, log, sp = uas(workdir, cleanup, "sipp_uas_bye_challenged.xml", timeout=15)
    mark = d.mark()
    c = int(d.ok("call %d <sip:bye@127.0.0.1:%d>" % (me, sp)).split("call=")[1])
    d.wait(r"EV state call=%d state=CONFIRMED" % c, 10, start=mark)
    d.ok("hangup %d" % c)
    d.wait(r"EV state call=%d state=DISCONNCTD" % c, 10, start=mark)
    check(finished(p, log) == 0, "the challenged BYE was sent again with the account's credentials")

    d.ok("destroy")
    check(d.destroy() == 0, "the driver ended cleanly")

    # mandatory SRTP against a plain offer
    s = Driver(exe, "srtp", level=3, env=env)
    cleanup.append(s.kill)
    s.ok("init clock=8000 srtp=2")
    sport = free_port()
    s.ok("udp %d" % sport)
    s.ok("autoanswer 200")
    expect_ok(uac(workdir, "sipp_uac_plain.xml", sport), "mandatory SRTP refuses a plain offer with 488")
    s.ok("destroy")
    s.destroy()  # fails unless it exited with status 0

    # busy: max_calls 1 and one call up
    b = Driver(exe, "busy", level=3, env=env)
    cleanup.append(b.kill)
    b.ok("init clock=8000 max=1")
    bport = free_port()
    b.ok("udp %d" % bport)
    b.ok("autoanswer 200")
    first = uac(workdir, "sipp_uac_hold.xml", bport, background=True)
    cleanup.append(lambda: first[0].poll() is None and first[0].kill())
    b.wait(r"EV state call=\d+ state=CONFIRMED", start=0)
    expect_ok(uac(workdir, "sipp_uac_busy.xml", bport), "a call past max_calls gets 486")
    check(first[0].wait(15) == 0, "the first call went on undisturbed")
    b.ok("destroy")
    b.destroy()  # fails unless it exited with status 0


if __name__ == "__main__":
    sys.exit(run(main))
