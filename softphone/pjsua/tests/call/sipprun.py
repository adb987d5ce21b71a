"""sipp for the call tests: scenarios from this folder, logs in the test's
work folder, a time limit, the process group killed on time-out."""
import os
import signal
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def sipp(workdir, scenario, remote, port, extra=(), timeout=30, background=False):
    base = os.path.basename(scenario)
    args = ["sipp", "-sf", os.path.join(HERE, base), "-i", "127.0.0.1",
            "-p", str(port), "-m", "1", "-timeout", "%ds" % timeout,
            "-timeout_error", "-nostdin", "-trace_err",
            "-error_file", os.path.join(workdir, base + ".err")] + list(extra)
    if remote:
        args.append(remote)
    log = open(os.path.join(workdir, base + ".log"), "w+")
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
