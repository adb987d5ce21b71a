"""End to end: tolvo with a throwaway home and a settings file whose friend
list names a peer (the SIP layer's driver program) by its loopback address.
Presence shows online with the peer's note and then offline; the Message
button opens the friend's window, where the peer's message arrives (with the
beep and the message command); text typed there reaches the peer with
typing notification both ways.

usage: two_parties_test.py TOLVO DRIVER WITH-HOME CLOSE-WINDOW SCREENSHOT-DIR
(run on a private X server; DISPLAY is set)"""
import json
import os
import re
import subprocess
import sys
import time

import harness
from harness import (Driver, TestFailure, check, free_port, run_in_workdir,
                     wait_for, window, windows, xdotool)

TOLVO, DRIVER, WITH_HOME, CLOSE_WINDOW, SHOTS = sys.argv[1:6]
MAIN_TITLE = "TOLVO - Kerrow SIP Phone"


def expand_friends(win):
    """Clicks the first category row and expands it with the tree's key."""
    xdotool("mousemove", "--window", win, "40", "108", "click", "1")
    xdotool("key", "--window", win, "asterisk")
    time.sleep(0.3)


def settings(home, tolvo_port, peer):
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "two_parties.conf")) as f:
        conf = json.load(f)
    conf["settings"]["sip-port"] = str(tolvo_port)
    conf["settings"]["im-command"] = "touch '%s'" % os.path.join(home, "im-command-ran")
    conf["buddy-categories"][0]["buddies"][0]["address"] = peer
    with open(os.path.join(home, ".tolvo.conf"), "w") as f:
        json.dump(conf, f, indent="\t")


def main(workdir, cleanup):
    home = os.path.join(workdir, "home")
    os.makedirs(home)
    tolvo_port, peer_port = free_port(2), free_port()
    peer = "sip:127.0.0.1:%d" % peer_port
    peer_key = "<%s>" % peer
    tolvo_uri = "<sip:127.0.0.1:%d>" % tolvo_port
    settings(home, tolvo_port, peer)

    d = Driver(DRIVER, "peer")
    cleanup.append(d.kill)
    d.ok("init")
    d.ok("udp %d" % peer_port)
    d.ok("tcp %d" % peer_port)
    d.ok("local 0 1")
    d.ok("online 0 1 At my desk")

    t = harness.Tolvo(TOLVO, WITH_HOME, home, os.path.join(workdir, "stdout"))
    cleanup.append(t.kill)
    main_win = window(MAIN_TITLE)
    # No window manager places the windows: keep them apart for the pictures.
    xdotool("windowmove", "--sync", main_win, "0", "300")
    t.wait(r"^Connecting presence: %s$" % re.escape(peer))
    t.wait(r"^buddy: %s, status: At my desk, 1$" % re.escape(peer),
           what="the friend shows online with its note")
    expand_friends(main_win)
    harness.screenshot(main_win, SHOTS, "friends-online.png")

    # The peer watches tolvo, whose local accounts are online.
    d.ok("badd %s" % tolvo_uri)
    d.wait(r"EV buddy id=0 status=1 text=Online$", what="tolvo is seen online by its friend")

    # The Message button with the friend selected opens the window keyed
    # "<address>", which is also the peer's From text: its message goes there.
    xdotool("key", "--window", main_win, "Down")
    xdotool("mousemove", "--window", main_win, "420", "165", "click", "1")
    im_win = window(peer_key)
    xdotool("windowmove", "--sync", im_win, "500", "0")
    d.ok("typing 0 %s 1" % tolvo_uri)
    d.ok("im 0 %s Hello from the peer {1}" % tolvo_uri)
    ran = os.path.join(home, "im-command-ran")
    wait_for("the message command ran", lambda: os.path.exists(ran), 10)
    time.sleep(0.3)
    found = windows(peer_key)
    check(len(found) == 1, "one window for the friend: %r" % found)
    d.ok("typing 0 %s 1" % tolvo_uri)
    time.sleep(0.5)
    harness.screenshot(im_win, SHOTS, "message-window-typing.png")

    # Text typed in the window: typing-on at the first key, the message on
    # Enter, typing-off with it.
    xdotool("windowfocus", "--sync", im_win)
    mark = d.mark()
    xdotool("type", "--delay", "30", "Hi peer, ok")
    d.wait(r"EV typing from=.*\|typing=1$", start=mark)
    xdotool("key", "Return")
    m = d.wait(r"EV pager from=(.*)\|to=(.*)\|mime=(.*)\|body=(.*)$", start=mark)
    check(m.group(3) == "text/plain" and m.group(4) == "Hi peer, ok",
          "the typed text arrived as text/plain: %r" % (m.groups(),))
    d.wait(r"EV typing from=.*\|typing=0$", start=mark,
           what="typing notification on and off around the message")
    d.ok("typing 0 %s 0" % tolvo_uri)
    time.sleep(0.5)
    harness.screenshot(im_win, SHOTS, "message-window-sent.png")

    # The peer goes offline.
    d.ok("online 0 0")
    t.wait(r"^buddy: %s, status: Offline, 2$" % re.escape(peer))
    time.sleep(0.5)
    harness.screenshot(main_win, SHOTS, "friends-offline.png")

    # Closing the main window ends tolvo normally.
    subprocess.run([CLOSE_WINDOW, main_win], check=True, timeout=10)
    try:
        status = t.proc.wait(30)
    except subprocess.TimeoutExpired:
        raise TestFailure("tolvo did not end after its main window closed")
    t.wait(r"^Done\.$")
    check(status == 0, "tolvo ended with status 0 (%d)" % status)
    with open(os.path.join(home, ".tolvo.conf")) as f:
        saved = json.load(f)
    check(saved["buddy-categories"][0]["buddies"][0]["address"] == peer,
          "the friend list is written back")
    d.destroy()


sys.exit(run_in_workdir(main, "tolvo-im-"))
