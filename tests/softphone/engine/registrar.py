#!/usr/bin/env python3
"""The test registrar for in-process tests: kamailio on a free loopback port.
Prints "PORT n", then answers each "registered USER" line with "yes" or "no",
and stops kamailio when its input ends.
usage: registrar.py (with the harness on PYTHONPATH)"""
import shutil
import sys
import tempfile

import harness

work = tempfile.mkdtemp(prefix="tolvo-registrar-")
registrar = None
try:
    registrar = harness.Kamailio(work)
    print("PORT", registrar.port, flush=True)
    for line in sys.stdin:
        words = line.split()
        if len(words) == 2 and words[0] == "registered":
            print("yes" if registrar.registered(words[1]) else "no", flush=True)
except harness.TestFailure as e:
    print("FAIL", e, flush=True)
finally:
    if registrar:
        registrar.stop()
    shutil.rmtree(work, ignore_errors=True)
