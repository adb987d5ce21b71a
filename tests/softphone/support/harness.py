"""Test harness of the softphone and its SIP layer: free ports, driver
processes, kamailio and sipp on loopback, all with time limits and cleanup;
X windows found, measured and pictured with xdotool and import; ALSA file
devices and a Goertzel filter over what was played. Scripts import it by
name: CTest puts this folder on their PYTHONPATH (by hand:
PYTHONPATH=tests/softphone/support python3 SCRIPT ARGS...)."""
import fcntl
import math
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class TestFailure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise TestFailure(what)
    print("ok:", what, flush=True)


def wait_for(what, cond, timeout):
    """Waits until cond() holds: a check named what that fails when the
    time is up."""
    deadline = time.time() + timeout
    while not cond():
        if time.time() > deadline:
            raise TestFailure("%s (not within %ss)" % (what, timeout))
        time.sleep(0.05)
    print("ok:", what, flush=True)


_used_ports = set()
_port_locks = []


def _reserve(port):
    """Reserves a port among the tests running at the same time: a lock file
    held until this process ends."""
    path = os.path.join(tempfile.gettempdir(), "pjsua-test-port-%d.lock" % port)
    f = open(path, "a")
    try:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        f.close()
        return False
    _port_locks.append(f)
    return True


def _ephemeral_start():
    """The first port of the kernel's range for ephemeral ports, which other
    processes take at any moment."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def free_port(count=1):
    """A base port p with p..p+count-1 free for UDP and TCP on loopback and
    reserved for this test, below the ephemeral range."""
    top = max(_ephemeral_start(), 20000 + 1000) - count
    for _ in range(200):
        base = random.randint(20000, top)
        socks = []
        try:
            for p in range(base, base + count):
                if p in _used_ports:
                    raise OSError("used")
                for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
                    s = socket.socket(socket.AF_INET, kind)
                    socks.append(s)
                    s.bind(("127.0.0.1", p))
            if not all(_reserve(p) for p in range(base, base + count)):
                raise OSError("reserved by another test")
            for p in range(base, base + count):
                _used_ports.add(p)
            return base
        except OSError:
            pass
        finally:
            for s in socks:
                s.close()
    raise TestFailure("no free port")


class Driver:
    """A pjsua_driver process: commands in, results and events out."""

    def __init__(self, exe, name, level=3, env=None):
        self.name = name
        self.lines = []
        self.cond = threading.Condition()
        e = dict(os.environ)
        if env:
            e.update(env)
        # stderr apart from stdout: a message written there in pieces (ALSA's)
        # would otherwise land inside a result line
        self.proc = subprocess.Popen([exe, str(level)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=e)
        self.readers = [threading.Thread(target=self._read, args=(pipe,), daemon=True)
                        for pipe in (self.proc.stdout, self.proc.stderr)]
        self.open_pipes = len(self.readers)
        for reader in self.readers:
            reader.start()
        self.seen = 0

    def _read(self, pipe):
        for raw in pipe:
            line = raw.decode("utf-8", errors="surrogateescape").rstrip("\n")
            # libre colours its own error lines on stderr
            line = re.sub(r"\x1b\[[0-9;]*m", "", line)
            print("[%s] %s" % (self.name, line), flush=True)
            with self.cond:
                self.lines.append((line, raw))
                self.cond.notify_all()
        with self.cond:
            self.open_pipes -= 1
            if self.open_pipes == 0:
                self.lines.append(("<eof>", b""))
            self.cond.notify_all()

    def wait(self, pattern, timeout=10, start=None, what=None):
        """Waits for a line matching pattern from index start on (default:
        the start of the last command); returns the match. what names the
        check when the wait is one: it is reported as passed or failed."""
        rx = re.compile(pattern)
        deadline = time.time() + timeout
        i = self.seen if start is None else start
        with self.cond:
            while True:
                while i < len(self.lines):
                    m = rx.search(self.lines[i][0])
                    i += 1
                    if m:
                        if what:
                            print("ok:", what, flush=True)
                        return m
                left = deadline - time.time()
                if left <= 0:
                    raise TestFailure("%s%s: no line matching %r within %ss" %
                                      (what + ": " if what else "", self.name,
                                       pattern, timeout))
                self.cond.wait(left)

    def mark(self):
        with self.cond:
            return len(self.lines)

    def cmd(self, text, timeout=10):
        """Sends a command and returns its result line ("OK ..." or "ERR n")."""
        start = self.mark()
        self.proc.stdin.write((text + "\n").encode())
        self.proc.stdin.flush()
        m = self.wait(r"^R (.*)$", timeout, start)
        # later waits look from the start of this command on: its events
        # may come before or after its result
        self.seen = start
        return m.group(1)

    def ok(self, text, timeout=10):
        r = self.cmd(text, timeout)
        if not r.startswith("OK"):
            raise TestFailure("%s: %r gave %r" % (self.name, text, r))
        return r

    def all_raw(self):
        with self.cond:
            return [raw for _, raw in self.lines]

    def destroy(self, timeout=15):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"destroy\n")
                self.proc.stdin.flush()
            except BrokenPipeError:
                pass
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise TestFailure("%s did not end within %ss" % (self.name, timeout))
        for reader in self.readers:
            reader.join(5)
        if self.proc.returncode != 0:
            raise TestFailure("%s exited with status %d" % (self.name, self.proc.returncode))
        return self.proc.returncode

    def exit(self, timeout=10):
        """Sends the driver's exit command (exit() without pjsua_destroy);
        its exit status."""
        self.proc.stdin.write(b"exit\n")
        self.proc.stdin.flush()
        return self.proc.wait(timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Tolvo:
    """tolvo run by with-home in a throwaway home, its console written to
    out (stderr too, unless err names a file of its own)."""

    def __init__(self, tolvo, with_home, home, out, env=None, err=None):
        self.out = out
        with open(out, "w") as stdout:
            stderr = open(err, "w") if err else subprocess.STDOUT
            self.proc = subprocess.Popen([with_home, home, "--", tolvo], env=env,
                                         stdout=stdout, stderr=stderr,
                                         start_new_session=True)
            if err:
                stderr.close()

    def text(self):
        with open(self.out, errors="replace") as f:
            return f.read()

    def wait(self, pattern, timeout=15, what=None):
        """The first match of pattern (lines anchored by ^ and $) in the
        console; what names the check when the wait is one."""
        deadline = time.time() + timeout
        while True:
            m = re.search(pattern, self.text(), re.M)
            if m:
                if what:
                    print("ok:", what, flush=True)
                return m
            if time.time() > deadline:
                raise TestFailure("%sno %r in tolvo's output within %ss:\n%s" %
                                  (what + ": " if what else "", pattern, timeout, self.text()))
            time.sleep(0.1)

    def kill(self):
        """Kills tolvo and what it started (its own process group)."""
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def local_ua(exe, cleanup, name="ua", transports=("udp",), port=None):
    """A started driver with the transports on one port (a free one unless
    given) and a local default account on the first; returns (driver, port)."""
    d = Driver(exe, name)
    cleanup.append(d.kill)
    port = port or free_port()
    d.ok("init")
    for t in transports:
        d.ok("%s %d" % (t, port))
    d.ok("local 0 1")
    return d, port


class Kamailio:
    """kamailio in the foreground with its own config, killed by PID."""

    def __init__(self, workdir, tls_cert=None):
        """tls_cert (certificate, key): also listens for TLS on tls_port."""
        self.port = free_port()
        self.dir = os.path.join(workdir, "kamailio")
        os.makedirs(self.dir, exist_ok=True)
        with open(os.path.join(HERE, "kamailio.cfg.in")) as f:
            cfg = f.read().replace("@PORT@", str(self.port))
        if tls_cert:
            self.tls_port = free_port()
            tls_cfg = os.path.join(self.dir, "tls.cfg")
            with open(tls_cfg, "w") as f:
                f.write("[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\n"
                        "require_certificate = no\ncertificate = %s\nprivate_key = %s\n\n"
                        "[client:default]\nmethod = TLSv1.2+\nverify_certificate = no\n"
                        "require_certificate = no\n" % tls_cert)
            cfg = cfg.replace("auto_aliases=no\n", "auto_aliases=no\nenable_tls=yes\n"
                              "listen=tls:127.0.0.1:%d\n" % self.tls_port)
            cfg = cfg.replace('loadmodule "rr.so"\n', 'loadmodule "rr.so"\nloadmodule "tls.so"\n'
                              'modparam("tls", "config", "%s")\n' % tls_cfg)
        self.cfg = os.path.join(self.dir, "kamailio.cfg")
        with open(self.cfg, "w") as f:
            f.write(cfg)
        self.log = open(os.path.join(self.dir, "kamailio.log"), "w+")
        self.proc = subprocess.Popen(
            ["kamailio", "-f", self.cfg, "-DD", "-E", "-Y", self.dir,
             "-P", os.path.join(self.dir, "kamailio.pid"), "-m", "64", "-M", "8"],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.time() + 15
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise TestFailure("kamailio exited: " + self.logtext())
            if options_probe(self.port, None, 0.3) == 200:
                return
        text = self.logtext()
        self.stop()
        raise TestFailure("kamailio did not start: " + text)

    def logtext(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def registered(self, user):
        return options_probe(self.port, user) == 200

    def stop(self):
        if self.proc.poll() is None:
            # the whole process group belongs to this kamailio only
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()


def options_probe(port, user, timeout=2.0):
    """Sends OPTIONS to the registrar; returns the status code or None."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(timeout)
    lport = s.getsockname()[1]
    ruri = "sip:%s127.0.0.1:%d" % (user + "@" if user else "", port)
    branch = "z9hG4bK%08x" % random.getrandbits(32)
    req = ("OPTIONS %s SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:%d;branch=%s;rport\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:probe@127.0.0.1>;tag=%x\r\n"
           "To: <%s>\r\n"
           "Call-ID: %x@probe\r\n"
           "CSeq: 1 OPTIONS\r\n"
           "Content-Length: 0\r\n\r\n" % (ruri, lport, branch,
                                        random.getrandbits(32), ruri,
                                        random.getrandbits(48)))
    try:
        s.sendto(req.encode(), ("127.0.0.1", port))
        data, _ = s.recvfrom(65535)
        m = re.match(rb"SIP/2.0 (\d+)", data)
        return int(m.group(1)) if m else None
    except OSError:
        return None
    finally:
        s.close()


def sipp(workdir, scenario, remote, port, extra=(), timeout=30, background=False):
    """Runs a sipp scenario (a file of the test script's folder, or a path) against remote
    (host:port); logs in workdir, a time limit, the process group killed on
    time-out. Returns (status, log text), or (process, log file) when
    background."""
    folder = os.path.dirname(os.path.abspath(sys.argv[0]))
    args = ["sipp", "-sf", os.path.join(folder, scenario), "-i", "127.0.0.1",
            "-p", str(port), "-m", "1", "-timeout", "%ds" % timeout,
            "-timeout_error", "-nostdin", "-trace_err",
            "-error_file", os.path.join(workdir, os.path.basename(scenario) + ".err")] + list(extra)
    if remote:
        args.append(remote)
    log = open(os.path.join(workdir, os.path.basename(scenario) + ".log"), "w+")
    p = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, cwd=workdir,
                         start_new_session=True)
    if background:
        return p, log
    try:
        rc = p.wait(timeout + 10)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        rc = -1
    log.seek(0)
    text = log.read()
    log.close()
    return rc, text


def run(main):
    """Runs main(workdir, driver_exe) with cleanup; exit status for CTest."""
    exe = sys.argv[1]
    return run_in_workdir(lambda workdir, cleanup: main(workdir, exe, cleanup), "pjsua-test-")


def run_in_workdir(main, prefix):
    """Runs main(workdir, cleanup) in a fresh folder, then the cleanup
    functions in reverse order; exit status for CTest."""
    workdir = tempfile.mkdtemp(prefix=prefix)
    cleanup = []
    try:
        main(workdir, cleanup)
        print("PASS", flush=True)
        return 0
    except TestFailure as e:
        print("FAIL:", e, flush=True)
        return 1
    finally:
        for fn in reversed(cleanup):
            try:
                fn()
            except Exception as e:  # cleanup must go on
                print("cleanup:", e, flush=True)
        if os.environ.get("PJSUA_KEEP"):
            print("kept", workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


def openssl(workdir, *args):
    subprocess.run(["openssl"] + list(args), cwd=workdir, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def make_certs(workdir, sans):
    """A test CA (workdir/ca.pem) and, for each name, a certificate with the
    subjectAltName given (e.g. "IP:127.0.0.1"); returns {name: (crt, key)}."""
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    if not os.path.exists(os.path.join(workdir, "ca.pem")):
        openssl(workdir, "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem",
                "-days", "2", "-subj", "/CN=Layer Test CA",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=keyCertSign,cRLSign")
    for name, san in sans.items():
        openssl(workdir, "req", *ec, "-keyout", name + ".key", "-out", name + ".csr",
                "-subj", "/CN=" + name)
        with open(os.path.join(workdir, name + ".ext"), "w") as f:
            f.write("subjectAltName=%s\n" % san)
        openssl(workdir, "x509", "-req", "-in", name + ".csr", "-CA", "ca.pem",
                "-CAkey", "ca.key", "-CAcreateserial", "-out", name + ".crt",
                "-days", "2", "-extfile", name + ".ext")
    return {n: (os.path.join(workdir, n + ".crt"), os.path.join(workdir, n + ".key"))
            for n in sans}


class TlsPeer:
    """A SIP peer over TLS on 127.0.0.1:port: records each request it gets
    (and the server name the client asked for) and answers it 200 (an
    INVITE gets no answer)."""

    def __init__(self, port, cert):
        import ssl
        self.requests = []
        self.server_names = []
        self.cond = threading.Condition()
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert[0], cert[1])
        ctx.sni_callback = lambda sock, name, c: self.server_names.append(name)
        self.ctx = ctx
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(8)
        self.sock.settimeout(0.5)
        self.running = True
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            conn.settimeout(10)
            tls = self.ctx.wrap_socket(conn, server_side=True)
            buf = b""
            while self.running:
                data = tls.recv(65535)
                if not data:
                    return
                buf += data
                while b"\r\n\r\n" in buf:
                    head, rest = buf.split(b"\r\n\r\n", 1)
                    m = re.search(rb"(?im)^(?:content-length|l)\s*:\s*(\d+)", head)
                    n = int(m.group(1)) if m else 0
                    if len(rest) < n:
                        break
                    buf = rest[n:]
                    text = head.decode("utf-8", "replace")
                    with self.cond:
                        self.requests.append(text)
                        self.cond.notify_all()
                    if not text.startswith(("SIP/2.0", "ACK ", "INVITE ")):
                        keep = [l for l in text.split("\r\n")[1:] if re.match(
                            r"(?i)(via|from|to|call-id|cseq|[vftik])\s*:", l)]
                        tls.sendall(("SIP/2.0 200 OK\r\n" + "\r\n".join(keep) +
                                     "\r\nContent-Length: 0\r\n\r\n").encode())
        except OSError:
            pass
        finally:
            conn.close()

    def wait(self, pattern, timeout=10):
        """The first request matching pattern (a regular expression)."""
        rx = re.compile(pattern)
        deadline = time.time() + timeout
        with self.cond:
            while True:
                for r in self.requests:
                    if rx.search(r):
                        return r
                left = deadline - time.time()
                if left <= 0:
                    raise TestFailure("no TLS request matching %r within %ss" % (pattern, timeout))
                self.cond.wait(left)

    def stop(self):
        self.running = False
        self.sock.close()


def sip_request(port, method, headers, body=b"", transport="udp", timeout=2.0,
                ruri=None):
    """Sends one request (bytes allowed anywhere) to the layer on loopback;
    returns the status code of the final response or None."""
    kind = socket.SOCK_DGRAM if transport == "udp" else socket.SOCK_STREAM
    s = socket.socket(socket.AF_INET, kind)
    s.settimeout(timeout)
    s.bind(("127.0.0.1", 0))
    lport = s.getsockname()[1]
    ruri = ruri or ("sip:someone@127.0.0.1:%d" % port)
    head = ("%s %s SIP/2.0\r\n"
            "Via: SIP/2.0/%s 127.0.0.1:%d;branch=z9hG4bK%08x;rport\r\n"
            "Max-Forwards: 70\r\n"
            "To: <%s>\r\n"
            "Call-ID: %x@raw\r\n"
            "CSeq: 1 %s\r\n" % (method, ruri, transport.upper(), lport,
                                random.getrandbits(32), ruri,
                                random.getrandbits(48), method)).encode()
    for h in headers:
        head += (h if isinstance(h, bytes) else h.encode()) + b"\r\n"
    msg = head + b"Content-Length: %d\r\n\r\n" % len(body) + body
    try:
        if kind == socket.SOCK_STREAM:
            s.connect(("127.0.0.1", port))
            s.sendall(msg)
        else:
            s.sendto(msg, ("127.0.0.1", port))
        deadline = time.time() + timeout
        while time.time() < deadline:
            data = s.recv(65535)
            if not data:
                return None
            m = re.match(rb"SIP/2.0 (\d+)", data)
            if m and int(m.group(1)) >= 200:
                return int(m.group(1))
        return None
    except OSError:
        return None
    finally:
        s.close()


# X windows. display names an X server (":5"); by default the one of DISPLAY.
def _x_env(display):
    return dict(os.environ, DISPLAY=display) if display else None


def xdotool(*args, display=None, check=False):
    """Runs xdotool; returns its output, stripped. With check a failure of
    the command fails the test."""
    try:
        r = subprocess.run(["xdotool", *args], env=_x_env(display),
                           capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        raise TestFailure("xdotool %s did not end" % " ".join(args))
    if check and r.returncode != 0:
        raise TestFailure("xdotool %s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout.strip()


def windows(title, display=None):
    """The ids of the visible windows with exactly this title."""
    return xdotool("search", "--onlyvisible", "--name", "^%s$" % re.escape(title),
                   display=display).split()


def window_shown(title, display=None):
    return bool(windows(title, display))


def window(title, timeout=15, display=None):
    """The id of the first visible window with exactly this title, waited
    for; the test fails when none shows in time."""
    deadline = time.time() + timeout
    while True:
        found = windows(title, display)
        if found:
            return found[0]
        if time.time() > deadline:
            raise TestFailure("no window titled %r within %ss" % (title, timeout))
        time.sleep(0.1)


def geometry(win, display=None):
    """The window's X, Y, WIDTH, HEIGHT (and SCREEN, WINDOW) as numbers."""
    out = xdotool("getwindowgeometry", "--shell", win, display=display, check=True)
    return {k: int(v) for k, v in (line.split("=", 1) for line in out.split())}


def screenshot(win, folder, name, display=None):
    """A picture of the window ("root": the whole screen) written to
    folder/name; returns its path."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    try:
        subprocess.run(["import", "-window", win, path], env=_x_env(display),
                       check=True, timeout=20)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        raise TestFailure("no screenshot %s: %s" % (name, e))
    print("screenshot:", path, flush=True)
    return path


def account_settings(registrar_port, sip_port, settings, password="secret1"):
    """tolvo's settings with alice's account at the registrar on loopback,
    logged in at start from sip_port; settings adds to the defaults."""
    return {
        "accounts": [{
            "name": "Alice", "sip-url": "sip:alice@127.0.0.1",
            "registrar": "sip:127.0.0.1:%d" % registrar_port, "realm": "*",
            "user": "alice", "password": password, "use-srtp": 0, "proxy": "",
            "active": 1}],
        "settings": dict({"auto-register": 1, "sip-port": str(sip_port), "loglevel": 3},
                         **settings),
        "buddy-categories": [],
    }


# ALSA file devices and tone analysis.
ASOUNDRC = """pcm.tofile {
	type file
	slave.pcm "null"
	file "%(play)s"
	format "raw"%(hint_play)s
}
pcm.fromfile {
	type file
	slave.pcm "null"
	file "/dev/null"
	infile "%(cap)s"
	format "raw"%(hint_cap)s
}
pcm.!default {
	type asym
	playback.pcm "tofile"
	capture.pcm "fromfile"%(hint_default)s
}
"""


# Devices by name, for choosing them: a capture-only, a playback-only and a
# two-way device; the default device never opens.
NAMED_ASOUNDRC = """pcm.!default {
	type hw
	card 99
}
pcm.test_tofile {
	type file
	slave.pcm "null"
	file "%(play)s"
	format "raw"
}
pcm.test_fromfile {
	type file
	slave.pcm "null"
	file "/dev/null"
	infile "%(cap)s"
	format "raw"
}
pcm.test_mic {
	type asym
	capture.pcm "test_fromfile"
	hint.description "Test microphone"
}
pcm.test_speaker {
	type asym
	playback.pcm "test_tofile"
	hint.description "Test speaker"
}
pcm.test_headset {
	type asym
	playback.pcm "test_tofile"
	capture.pcm "test_fromfile"
	hint.description "Test headset"
}
"""


def make_home(workdir, name, freq, rate, seconds=40, hints=False, named=False):
    """A HOME for one party whose .asoundrc plays into play.raw and captures
    from cap.raw, which carries freq (0: silence). The default device is the
    file device; with named, test_mic, test_speaker and test_headset are,
    and the default never opens. With hints the three devices of the default
    layout are listed by ALSA's name hints. Returns (home, playback file)."""
    home = os.path.join(workdir, name)
    os.makedirs(home, exist_ok=True)
    play = os.path.join(home, "play.raw")
    cap = os.path.join(home, "cap.raw")
    write_tone(cap, freq, rate, seconds)
    fields = {"play": play, "cap": cap}
    for dev, text in (("play", "playback"), ("cap", "capture"), ("default", "default")):
        fields["hint_" + dev] = '\n\thint { show on description "test %s" }' % text if hints else ""
    write_asoundrc(home, (NAMED_ASOUNDRC if named else ASOUNDRC) % fields)
    return home, play


def write_asoundrc(home, text):
    """Writes the .asoundrc that ALSA reads in this HOME."""
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(text)


def cpu_ticks(pid):
    """CPU time (user and system) of a process so far, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def cpu_seconds(pid):
    return cpu_ticks(pid) / os.sysconf("SC_CLK_TCK")


def tone_samples(freq, rate, n, amp=6000):
    return [int(amp * math.sin(2 * math.pi * freq * i / rate)) if freq else 0 for i in range(n)]


def write_tone(path, freq, rate, seconds):
    s = tone_samples(freq, rate, int(rate * seconds))
    with open(path, "wb") as f:
        f.write(struct.pack("<%dh" % len(s), *s))


def write_wav(path, freq, rate, seconds, channels=1):
    s = tone_samples(freq, rate, int(rate * seconds))
    data = b"".join(struct.pack("<h", v) * channels for v in s)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt ")
        f.write(struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * 2 * channels,
                            2 * channels, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_raw(path):
    with open(path, "rb") as f:
        data = f.read()
    n = len(data) // 2
    return list(struct.unpack("<%dh" % n, data[:2 * n]))


def ratio(samples, freq, rate):
    """Share of the energy at freq (about 1 for a pure tone)."""
    if not samples:
        return 0.0
    w = 2 * math.pi * freq / rate
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    e = 0.0
    for x in samples:
        s0 = x + c * s1 - s2
        s2, s1 = s1, s0
        e += x * x
    if e <= 0:
        return 0.0
    return 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (len(samples) * e)


def level(samples):
    return math.sqrt(sum(x * x for x in samples) / len(samples)) if samples else 0.0


def presence(path, freq, rate, window_ms=100, threshold=0.05, min_level=100):
    """One character per window: '1' where freq is clearly present."""
    s = read_raw(path)
    n = rate * window_ms // 1000
    out = []
    for i in range(0, len(s) - n + 1, n):
        w = s[i:i + n]
        present = level(w) > min_level and ratio(w, freq, rate) * level(w) ** 2 > \
            threshold * min_level ** 2 and ratio(w, freq, rate) > threshold
        out.append("1" if present else "0")
    return "".join(out)
