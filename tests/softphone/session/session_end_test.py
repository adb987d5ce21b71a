#!/usr/bin/env python3
"""End to end: tolvo logged in at a kamailio on loopback, with the activity
log on, an account renamed in Setup and a call from sipp answered, ends in
each way a desktop session can end it: its X server killed (also while
the call's question is open, which then gives a No), SIGTERM, SIGHUP
(with Setup open again), SIGINT. Each time the renamed account is in the
settings file, the account is unregistered, the call is hung up, the
activity log ends with its closing line and "\\nDone.\\n" is printed; the
signals give status 0, the lost X server status 1 and no abort. SIGKILL
loses no activity line written before it.
usage: session_end_test.py TOLVO WITH-HOME SCREENSHOT-DIR"""
import json
import os
import re
import signal
import subprocess
import sys
import time

import harness

tolvo, with_home, shots = sys.argv[1:4]

TITLE = "TOLVO - Kerrow SIP Phone"
HERE = os.path.dirname(os.path.abspath(__file__))


class Xserver:
    """A private Xvfb whose process the test may kill."""

    def __init__(self, work):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise harness.TestFailure("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def settings(registrar_port, sip_port):
    return harness.account_settings(registrar_port, sip_port, {
        "activity-log": 1, "audio-in": "null", "audio-out": "null"})


def tolvo_pid(wrapper):
    """with-home runs tolvo as its child."""
    deadline = time.time() + 5
    while time.time() < deadline:
        r = subprocess.run(["pgrep", "-P", str(wrapper.pid), "-x", "tolvo"],
                           capture_output=True, text=True)
        if r.stdout.strip():
            return int(r.stdout.split()[0])
        time.sleep(0.05)
    raise harness.TestFailure("tolvo's process not found")


def one_run(work, home, registrar, sip_port, ending, cleanup):
    conf = os.path.join(home, ".tolvo.conf")
    log = os.path.join(home, "tolvo-activity.log")
    with open(conf, "w") as f:
        json.dump(settings(registrar.port, sip_port), f)
    if os.path.exists(log):
        os.unlink(log)
    x = Xserver(work)
    cleanup.append(x.stop)
    out = os.path.join(work, "stdout-" + ending)
    err = os.path.join(work, "stderr-" + ending)
    run = harness.Tolvo(tolvo, with_home, home, out, env=x.env, err=err)
    cleanup.append(run.kill)
    pid = tolvo_pid(run.proc)
    win = harness.window(TITLE, display=x.display)
    harness.wait_for("alice registers", lambda: registrar.registered("alice"), 15)

    # Setup: rename the account, close the dialog.
    harness.xdotool("mousemove", "--window", win, "33", "22", "click", "1", display=x.display)
    prefs = harness.window("TOLVO Preferences", display=x.display)
    time.sleep(0.3)
    harness.xdotool("mousemove", "--window", prefs, "260", "223", "click", "--repeat", "3", "1",
                    display=x.display)
    harness.xdotool("type", "--delay", "20", "Renamed", display=x.display)
    time.sleep(0.2)
    harness.xdotool("mousemove", "--window", prefs, "344", "497", "click", "1", display=x.display)
    harness.wait_for("Setup closes", lambda: not harness.window_shown(
        "TOLVO Preferences", display=x.display), 5)

    # A call from sipp, answered (or not): ending the session hangs it up.
    caller_port = harness.free_port()
    caller, _ = harness.sipp(work, os.path.join(HERE, "uac_hung_up.xml"),
                             "127.0.0.1:%d" % sip_port, caller_port,
                             timeout=40, background=True)
    cleanup.append(lambda: caller.poll() is None and (os.killpg(caller.pid, signal.SIGKILL),
                                                      caller.wait()))
    question = harness.window("Confirm", display=x.display)
    time.sleep(0.3)
    answered = ending != "x-question"
    if answered:
        answer(x, question)
    if ending == "HUP":
        # Setup open again: its own loop runs above the main loop.
        harness.xdotool("mousemove", "--window", win, "33", "22", "click", "1", display=x.display)
        harness.window("TOLVO Preferences", display=x.display)
    if ending.startswith("x"):
        harness.screenshot("root", shots, "session_end_%s.png" % ending, display=x.display)
        x.stop()
    else:
        os.kill(pid, getattr(signal, "SIG" + ending))
    started = time.time()
    try:
        status = run.proc.wait(15)
    except subprocess.TimeoutExpired:
        raise harness.TestFailure("%s: tolvo did not end" % ending)
    took = time.time() - started
    x.stop()
    with open(out, errors="replace") as f:
        text = f.read()
    with open(err, errors="replace") as f:
        errors = f.read()
    with open(log) as f:
        lines = f.read().splitlines()

    if ending == "KILL":
        harness.check(status == -9 or status == 128 + 9, "KILL: killed")
        os.killpg(caller.pid, signal.SIGKILL)
        harness.check(len(lines) == 2 and lines[-1].endswith(" INCOMING FROM/TO <sip:sipp@127.0.0.1"
                                                             ":%d>" % caller_port),
                      "KILL: the lines written before it are in the log")
        return

    harness.check("terminate called" not in errors and status not in (134, -6),
                  "%s: no abort (status %s)" % (ending, status))
    harness.check(status == (1 if ending.startswith("x") else 0),
                  "%s: exit status %s" % (ending, status))
    harness.check(text.endswith("\nDone.\n"), "%s: ends with Done." % ending)
    harness.check(took < 8, "%s: ended in %.1f s" % (ending, took))
    with open(conf) as f:
        saved = json.load(f)
    harness.check(saved["accounts"][0]["name"] == "Renamed",
                  "%s: the renamed account is in the settings file" % ending)
    harness.wait_for("%s: alice is unregistered" % ending,
                     lambda: not registrar.registered("alice"), 5)
    # The question's No comes as the engine stops, after the log is closed.
    events = [r"  Activity Log opened$", r"  Activity Log closed$"]
    if answered:
        events.insert(1, r"  CALL INCOMING FROM/TO <sip:sipp@127.0.0.1:%d>$" % caller_port)
    harness.check(len(lines) == len(events) and all(re.search(e, l) for e, l in zip(events, lines)),
                  "%s: the activity log ends with its closing line: %r" % (ending, lines))
    if answered:
        try:
            harness.check(caller.wait(10) == 0, "%s: the call was hung up" % ending)
        except subprocess.TimeoutExpired:
            raise harness.TestFailure("%s: no BYE for the call" % ending)


def answer(x, question):
    g = harness.geometry(question, display=x.display)
    # Yes is the right-hand button at the foot of the question.
    harness.xdotool("mousemove", "--window", question, str(g["WIDTH"] - 56),
                    str(g["HEIGHT"] - 29), "click", "1", display=x.display)
    harness.window("TOLVO Call Window", display=x.display)
    time.sleep(0.5)


def main(work, _exe, cleanup):
    registrar = harness.Kamailio(work)
    cleanup.append(registrar.stop)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".local/share"))
    harness.write_asoundrc(home, 'pcm.!default { type hw card 99 }\n')
    sip_port = harness.free_port(2)
    for ending in ("x", "x-question", "TERM", "HUP", "INT", "KILL"):
        one_run(work, home, registrar, sip_port, ending, cleanup)


if __name__ == "__main__":
    sys.exit(harness.run(main))
