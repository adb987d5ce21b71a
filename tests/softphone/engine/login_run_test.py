#!/usr/bin/env python3
"""End to end on a private X server: tolvo with a throwaway home whose
settings name a kamailio account on loopback, a free SIP port and the ALSA
file devices of the home. It logs in at start (auto-register), chooses the
sound devices, logs out on a click of the login button, and writes its
settings when its window is closed. A second run with a wrong password is
closed while the login error dialog is open, and still ends.
usage: login_run_test.py TOLVO WITH-HOME CLOSE-WINDOW SCREENSHOT-DIR"""
import json
import os
import re
import subprocess
import sys
import time

import harness

tolvo, with_home, close_window, shots = sys.argv[1:5]

TITLE = "TOLVO - Kerrow SIP Phone"


def settings(registrar_port, sip_port, password="secret1"):
    return harness.account_settings(registrar_port, sip_port, {
        "disable-optional-srtp": 1, "sampling-rate": 1,
        "audio-in": "test_mic", "audio-out": "test_speaker"}, password)


def main(work, _exe, cleanup):
    registrar = harness.Kamailio(work)
    cleanup.append(registrar.stop)
    home, _ = harness.make_home(work, "home", 0, 16000, 30, named=True)
    os.makedirs(os.path.join(home, ".local/share"))
    sip_port = harness.free_port(2)
    conf = os.path.join(home, ".tolvo.conf")
    with open(conf, "w") as f:
        json.dump(settings(registrar.port, sip_port), f)

    run = harness.Tolvo(tolvo, with_home, home, os.path.join(work, "stdout"))
    cleanup.append(run.kill)
    win = harness.window(TITLE)
    run.wait(r"Registration state change: 200, text: OK\n")
    harness.check(registrar.registered("alice"), "alice is registered at the registrar")
    text = run.text()
    harness.check("Using port %d\n" % sip_port in text, "the SIP port of the settings")
    harness.check(re.search(r"Chosen input device \d+:test_mic\n", text) is not None,
                  "the saved input device is chosen")
    harness.check(re.search(r"Chosen output device \d+:test_speaker\n", text) is not None,
                  "the saved output device is chosen")
    harness.check("Failed to set audio devices" not in text, "the devices open")
    play = os.path.join(home, "play.raw")
    size = os.path.getsize(play) if os.path.exists(play) else 0
    time.sleep(0.5)
    harness.check(os.path.exists(play) and os.path.getsize(play) > size,
                  "the bridge plays into the chosen output device")
    time.sleep(0.5)
    harness.screenshot(win, shots, "tolvo_logged_in.png")

    # The login button heads the toolbar on the right, under the top toolbar.
    g = harness.geometry(win)
    harness.xdotool("mousemove", "--window", win, str(g["WIDTH"] - 44), "70", "click", "1",
                    check=True)
    run.wait(r"Deregister complete\n")
    harness.wait_for("logging out unregisters", lambda: not registrar.registered("alice"), 5)
    harness.screenshot(win, shots, "tolvo_logged_out.png")

    subprocess.run([close_window, win], check=True)
    run.proc.wait(30)
    harness.check(run.proc.returncode == 0, "exit status 0")
    harness.check(run.text().endswith("\nDone.\n"), "ends with Done.")
    with open(conf) as f:
        saved = json.load(f)["settings"]
    harness.check(saved.get("audio-in") == "test_mic" and saved.get("audio-out") == "test_speaker",
                  "the device names are written back")
    harness.check(saved.get("sip-port") == str(sip_port), "the port is written back")

    # Wrong password: the error dialog, modal, holds the main window open
    # until it is closed; then the program ends as usual.
    with open(conf, "w") as f:
        json.dump(settings(registrar.port, sip_port, "wrong"), f)
    run = harness.Tolvo(tolvo, with_home, home, os.path.join(work, "stdout2"))
    cleanup.append(run.kill)
    win = harness.window(TITLE)
    dialog = harness.window("Error")
    time.sleep(0.3)
    harness.screenshot("root", shots, "tolvo_login_error.png")
    harness.check("Registration state change: 403, text: Forbidden\n" in run.text(),
                  "the registrar refused the password")
    subprocess.run([close_window, win], check=True)
    time.sleep(0.5)
    harness.check(run.proc.poll() is None, "the main window stays while the dialog is open")
    subprocess.run([close_window, dialog], check=True)
    harness.wait_for("closing the dialog hides it", lambda: not harness.window_shown("Error"), 5)
    subprocess.run([close_window, win], check=True)
    try:
        run.proc.wait(20)
    except subprocess.TimeoutExpired:
        raise harness.TestFailure("tolvo did not end after the error dialog")
    harness.check(run.proc.returncode == 0, "exit status 0 after a failed login")
    harness.check(run.text().endswith("\nDone.\n"), "ends with Done.")

if __name__ == "__main__":
    sys.exit(harness.run(main))
