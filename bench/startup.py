#!/usr/bin/python3
"""Start-up time and peak memory of the real binary on X11 (Xvfb) and on native Wayland
(headless Weston), a few runs each, medians printed.

Start-up: from the start of the process to its window on screen: on X11 the window mapped
(xdotool, polled every 5 ms), on Wayland the first buffer committed to a surface (the client's
own WAYLAND_DEBUG log, stamped by the real-time clock). Peak memory: the process's maximum resident set
(/usr/bin/time), the process ended 2.5 s after start, before the first message box.
Needs: xvfb xdotool python3-xlib weston qt6-wayland time.
Usage: bench/startup.py BINARY [RUNS]"""

import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Display  # noqa: E402

TITLE = "Import de configuration Kivo 3"
LIFETIME = 2.5


def timed(argv, env):
    """Starts the binary under /usr/bin/time; the process."""
    return subprocess.Popen(["/usr/bin/time", "-f", "maxrss %M", *argv], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def peak_kb(process):
    time.sleep(max(0.0, LIFETIME))
    for pid in children(process.pid):
        os.kill(pid, signal.SIGTERM)
    err = process.communicate(timeout=10)[1]
    return int(re.search(r"maxrss (\d+)", err).group(1)), err


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def x11_run(binary, display, local):
    started = time.monotonic()
    process = timed([binary], dict(display.env, LOCALAPPDATA=local))
    while not display.xdotool("search", "--onlyvisible", "--name", "^%s$" % TITLE):
        time.sleep(0.005)
    shown = time.monotonic() - started
    return shown, peak_kb(process)[0]


def wayland_run(binary, runtime, local):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="kivo3-bench",
               QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client", LOCALAPPDATA=local)
    env.pop("DISPLAY", None)
    started_ms = time.time() * 1000
    process = timed([binary], env)
    kb, err = peak_kb(process)
    # "[ seconds.millis] -> wl_surface@N.commit()" after an attach: the first frame on screen.
    attached = set()
    for line in err.splitlines():
        m = re.match(r"\[\s*(\d+)\.(\d+)\]\s+-> (wl_surface@\d+)\.(attach|commit)", line)
        if not m:
            continue
        if m.group(4) == "attach":
            attached.add(m.group(3))
        elif m.group(3) in attached:
            # The real-time clock in microseconds, kept in an unsigned 32-bit number, and printed
            # as milliseconds.
            stamp = int(m.group(1)) * 1000 + int(m.group(2))
            return ((stamp - int(started_ms * 1000)) % 2**32) / 1e6, kb
    raise SystemExit("no frame committed on Wayland:\n" + err[-2000:])


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    results = {}
    with tempfile.TemporaryDirectory() as local, Display() as display:
        results["X11 (Xvfb)"] = [x11_run(binary, display, local) for _ in range(runs)]
    with tempfile.TemporaryDirectory() as runtime, tempfile.TemporaryDirectory() as local:
        os.chmod(runtime, 0o700)
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so",
                                   "--socket=kivo3-bench", "--width=1280", "--height=800"],
                                  env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            while not os.path.exists(os.path.join(runtime, "kivo3-bench")):
                time.sleep(0.05)
            results["Wayland (Weston)"] = [wayland_run(binary, runtime, local)
                                           for _ in range(runs)]
        finally:
            weston.terminate()
            weston.wait()
    for name, values in results.items():
        print("%-17s start-to-window %.3f s (median of %d; %.3f-%.3f), peak memory %.1f MB"
              % (name, statistics.median(v[0] for v in values), runs,
                 min(v[0] for v in values), max(v[0] for v in values),
                 statistics.median(v[1] for v in values) / 1024))


if __name__ == "__main__":
    main()
