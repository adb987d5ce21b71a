"""What two instances of the layer cannot show: a registrar that challenges
forever, NOTIFYs with bad bodies, a presentity that checks who asks, a
MESSAGE with a display name, a MESSAGE from a port that closes at once,
bodies in an encoding the layer cannot read, and malformed input from the
network."""
import glob
import os
import re
import socket
import sys
import time
import zlib

from harness import (check, free_port, local_ua, run, sip_request, sipp,
                     options_probe)


def valid_utf8(raw):
    try:
        raw.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def main(workdir, exe, cleanup):
    d, port = local_ua(exe, cleanup, transports=("udp", "tcp"))

    # registrar that keeps challenging: one failure report, no third REGISTER
    sport = free_port()
    proc, log = sipp(workdir, "sipp_challenge_forever.xml", None, sport,
                     background=True)
    cleanup.append(lambda: proc.kill())
    time.sleep(0.3)
    r = d.ok("add sip:eve@127.0.0.1 sip:127.0.0.1:%d * eve pw" % sport)
    acc = int(r.split("acc=")[1])
    d.wait(r"EV reg acc=%d status=401 text=Unauthorized$" % acc)
    proc.wait(15)
    log.seek(0)
    stats = log.read()
    sent500 = re.findall(r"<-+ 500\s+(\d+)", stats)
    check(sent500 == ["0"] and len(re.findall(r"<-+ 401\s+1 ", stats)) == 2,
          "the registrar saw two REGISTERs and no third")
    check(not any("status=500" in l for l, _ in d.lines), "no retry after the second challenge")
    d.ok("del %d" % acc)

    # NOTIFYs with a malformed and a foreign body, then RPID, then terminated
    sport = free_port()
    proc, log = sipp(workdir, "sipp_notify_bad_body.xml", None, sport,
                     background=True)
    cleanup.append(lambda: proc.kill())
    time.sleep(0.3)
    mark = d.mark()
    d.ok("badd <sip:friend@127.0.0.1:%d>" % sport)
    d.wait(r"EV buddy id=(\d+) status=1 text=On the phone$", start=mark)
    d.wait(r"EV buddy id=\d+ status=0 text=\?$", start=d.mark() - 1)
    rc = proc.wait(15)
    check(rc == 0, "sipp got 400 for the bad bodies and 200 for the good one")
    evs = [l for l, _ in d.lines[mark:] if l.startswith("EV buddy")]
    check(evs[0].endswith("status=0 text=?") and "On the phone" in evs[1],
          "bad bodies changed nothing: %s" % evs)

    # the un-SUBSCRIBE after pjsua_buddy_del is challenged: answered with
    # the account's credential although the buddy is gone
    r = d.ok("add sip:me@127.0.0.1 - * me pw")
    me = int(r.split("acc=")[1])
    sport = free_port()
    proc, log = sipp(workdir, "sipp_unsubscribe_challenged.xml", None, sport,
                     background=True)
    cleanup.append(lambda: proc.kill())
    time.sleep(0.3)
    mark = d.mark()
    r = d.ok("badd <sip:friend@127.0.0.1:%d>" % sport)
    d.wait(r"EV buddy id=%s status=1 text=Online$" % r.split("buddy=")[1], start=mark)
    d.ok("bdel %s" % r.split("buddy=")[1])
    rc = proc.wait(15)
    check(rc == 0, "the challenged un-SUBSCRIBE was sent again with credentials")
    d.ok("del %d" % me)

    # presence asked as the account that suits the buddy: first the local
    # account, then (after pjsua_buddy_update_pres) the one added since
    sport = free_port()
    proc, log = sipp(workdir, "sipp_presence_watcher.xml", None, sport, background=True,
                     extra=["-m", "2", "-trace_logs"])
    cleanup.append(lambda: proc.kill())
    time.sleep(0.3)
    mark = d.mark()
    bid = d.ok("badd <sip:friend@127.0.0.1:%d>" % sport).split("buddy=")[1]
    d.wait(r"EV buddy id=%s status=1 text=Online$" % bid, start=mark)
    d.ok("bupd %s" % bid)  # the same account still suits it: nothing sent
    watcher = int(d.ok("add sip:watcher@127.0.0.1 - * watcher pw").split("acc=")[1])
    mark = d.mark()
    d.ok("bupd %s" % bid)
    d.wait(r"EV buddy id=%s status=1 text=Online$" % bid, start=mark,
           what="reports of the new subscription reach the same buddy id")
    d.ok("bdel %s" % bid)
    check(proc.wait(15) == 0, "both subscriptions ended with an un-SUBSCRIBE")
    froms = re.findall(r"SUBSCRIBE From:(.*)", "".join(
        open(p).read() for p in glob.glob(os.path.join(workdir, "sipp_presence_watcher_*logs.log"))))
    check(len(froms) == 2 and "sip:127.0.0.1:%d" % port in froms[0] and
          "<sip:watcher@127.0.0.1>" in froms[1],
          "asked first from the local account, then as the user: %s" % froms)
    d.ok("del %d" % watcher)

    # MESSAGE with a display name
    mark = d.mark()
    rc, text = sipp(workdir, "sipp_message_display_name.xml",
                    "127.0.0.1:%d" % port, free_port(), timeout=10)
    m = d.wait(r"EV pager from=(.*)\|to=(.*)\|mime=(.*)\|body=(.*)$", start=mark)
    check(rc == 0, "sipp got 200 for its MESSAGE")
    check(m.group(1).startswith('"Zoë \\"Z\\" Müller" <sip:zoe@127.0.0.1:'),
          "From printed with the display name: " + m.group(1))
    check(m.group(3) == "text/plain" and m.group(4).rstrip() == "Hello from Zoë",
          "mime without parameters, body intact")

    # MESSAGE from a port that is closed before the answer
    mark = d.mark()
    rc, text = sipp(workdir, "sipp_message_closed_port.xml",
                    "127.0.0.1:%d" % port, free_port(), timeout=5)
    d.wait(r"EV pager from=<sip:gone@.*body=nobody hears the answer", start=mark)
    t0 = time.time()
    check(options_probe(port, None) == 200 and time.time() - t0 < 1,
          "OPTIONS still answered at once")

    # malformed input never crashes and never passes invalid UTF-8 on
    for junk in (b"\x00\xff garbage\r\n\r\n", b"MESSAGE sip:x SIP/2.0\r\n\r\n",
                 b"SIP/2.0 200 OK\r\nVia: nonsense\r\n\r\n", b"\r\n" * 100):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.sendto(junk, ("127.0.0.1", port))
        s.close()
    mark = d.mark()
    code = sip_request(port, "MESSAGE",
                       [b'From: "Bad \xff\xfe name" <sip:bad@127.0.0.1>;tag=1',
                        "Content-Type: text/plain"], b"caf\xe9 \xc3\x28 ok")
    check(code == 200, "MESSAGE with invalid UTF-8 answered 200")
    m = d.wait(r"EV pager from=(.*)\|to=.*\|body=(.*)$", start=mark)
    check(m.group(1) == '"Bad \ufffd\ufffd name" <sip:bad@127.0.0.1>' and
          m.group(2) == "caf\ufffd \ufffd( ok", "invalid bytes replaced: %r" % (m.groups(),))
    # From printed as a name-addr without tag, mime without parameters
    forms = [
        (b"From: sip:plain@127.0.0.1;tag=9", "<sip:plain@127.0.0.1>"),
        (b"From: Bob  Smith <sip:bob@127.0.0.1;transport=tcp>;tag=8;x=y",
         '"Bob  Smith" <sip:bob@127.0.0.1;transport=tcp>'),
        (b'From: "" <sip:empty@127.0.0.1>;tag=7', "<sip:empty@127.0.0.1>"),
        (b'f:"Back\\\\slash" <sip:bs@127.0.0.1>;tag=6', '"Back\\\\slash" <sip:bs@127.0.0.1>'),
    ]
    for i, (hdr, want) in enumerate(forms):
        mark = d.mark()
        check(sip_request(port, "MESSAGE", [hdr, "Content-Type: Text/Plain ; charset=x"],
                          b"form %d" % i) == 200, "MESSAGE answered: %r" % hdr)
        m = d.wait(r"EV pager from=(.*)\|to=.*\|mime=(.*)\|body=form %d$" % i, start=mark)
        check(m.group(1) == want and m.group(2) == "Text/Plain",
              "%r gives from=%s mime=%s" % (hdr, m.group(1), m.group(2)))

    # a retransmitted MESSAGE is answered again but delivered once
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(2)
    s.bind(("127.0.0.1", 0))
    again = ("MESSAGE sip:someone@127.0.0.1:%d SIP/2.0\r\n"
             "Via: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bKagain1;rport\r\n"
             "Max-Forwards: 70\r\nFrom: <sip:again@127.0.0.1>;tag=5\r\n"
             "To: <sip:someone@127.0.0.1>\r\nCall-ID: again@raw\r\nCSeq: 1 MESSAGE\r\n"
             "Content-Type: text/plain\r\nContent-Length: 4\r\n\r\nonce" %
             (port, s.getsockname()[1])).encode()
    mark = d.mark()
    answers = []
    for _ in range(3):
        s.sendto(again, ("127.0.0.1", port))
        answers.append(s.recv(65535).split(b" ")[1])
        time.sleep(0.1)
    s.close()
    d.ok("sleep 300")
    delivered = [l for l, _ in d.lines[mark:] if "body=once" in l]
    check(answers == [b"200"] * 3 and len(delivered) == 1,
          "retransmissions answered %s, delivered %d time(s)" % (answers, len(delivered)))
    # bodies in an encoding the layer cannot read: 415, nothing delivered
    mark = d.mark()
    rc, text = sipp(workdir, "sipp_message_deflate.xml", "127.0.0.1:%d" % port,
                    free_port(), timeout=10)
    check(rc == 0, "MESSAGE with Content-Encoding: deflate answered 415 with "
          "Accept-Encoding: identity")
    deflated = zlib.compress("<imdn>delivered</imdn>".encode())
    for enc, body, want in (("gzip", deflated, 415), ("identity, deflate", deflated, 415),
                            ("Identity", b"plain enc0", 200), (" ", b"plain enc1", 200)):
        code = sip_request(port, "MESSAGE", ["From: <sip:enc@127.0.0.1>;tag=e",
                                             "Content-Type: text/plain",
                                             "Content-Encoding: " + enc], body)
        check(code == want, "Content-Encoding %r answered %s" % (enc, code))
    code = sip_request(port, "INVITE", ["From: <sip:enc@127.0.0.1>;tag=i",
                                        "Contact: <sip:enc@127.0.0.1>",
                                        "Content-Type: application/sdp",
                                        "Content-Encoding: gzip"], zlib.compress(b"v=0\r\n"))
    check(code == 415, "INVITE with a compressed SDP answered %s" % code)
    d.ok("sleep 300")
    delivered = [l for l, _ in d.lines[mark:] if l.startswith("EV pager") or l.startswith("EV incoming")]
    check(len(delivered) == 2 and all("plain enc" in l for l in delivered),
          "only the identity bodies were delivered: %s" % delivered)

    code = sip_request(port, "MESSAGE", ["From: <sip:bad@127.0.0.1>;tag=2",
                                         "Content-Type: application/im-iscomposing+xml"],
                       b"<isComposing><state>act")
    check(code == 400, "malformed is-composing answered 400")
    code = sip_request(port, "MESSAGE", ["From: <sip:big@127.0.0.1>;tag=3",
                                         "Content-Type: text/plain"],
                       b"x" * 100000, transport="tcp", timeout=3)
    check(code in (413, None), "oversized body refused (%s)" % code)
    check(sip_request(port, "OPTIONS", ["From: <sip:p@127.0.0.1>;tag=4"]) == 200,
          "OPTIONS answered 200")
    bad = [raw for raw in d.all_raw() if raw.startswith(b"EV ") and not valid_utf8(raw)]
    check(not bad, "every callback string is valid UTF-8: %r" % bad)
    d.destroy()


sys.exit(run(main))
