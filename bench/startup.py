#!/usr/bin/python3
"""Start-up time and peak memory of the real binary on X11 (Xvfb) and on native Wayland, a few
runs each, medians printed. On Wayland: under Weston, which draws no title bars (as GNOME's
mutter), so that Qt draws them, with the tool's own client buffer integration and, for
comparison, with Qt's default one (wayland-egl, which loads EGL and the GL driver); and under
Sway, which draws them itself when asked (the decoration protocol).

Start-up: from the start of the process to its window on screen: on X11 the window mapped
(xdotool, polled every 5 ms), on Wayland the first buffer committed to a surface (the client's
own WAYLAND_DEBUG log, stamped by the real-time clock). Peak memory: the process's maximum resident set
(/usr/bin/time), the process ended 2.5 s after start, before the first message box.
Needs: xvfb xdotool python3-xlib weston sway qt6-wayland time (and util-linux's setpriv,
as root).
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
NOBODY = 65534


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


def wayland_run(binary, runtime, socket, local, integration=None):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket,
               QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client", LOCALAPPDATA=local)
    env.pop("DISPLAY", None)
    env.pop("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", None)
    if integration:
        env["QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"] = integration
    started_ms = time.time() * 1000
    process = timed([binary], env)
    kb, err = peak_kb(process)
    # Mode 2 of the decoration protocol: the compositor draws the title bar.
    server = bool(re.search(r"zxdg_toplevel_decoration_v1@\d+\.configure\(2\)", err))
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
            return ((stamp - int(started_ms * 1000)) % 2**32) / 1e6, kb, server
    raise SystemExit("no frame committed on Wayland:\n" + err[-2000:])


def compositor(argv, runtime, env=None):
    """Starts a Wayland compositor on a runtime folder of its own; the process and the name of
    its socket, once it is there."""
    process = subprocess.Popen(argv, env=dict(os.environ, XDG_RUNTIME_DIR=runtime, **(env or {})),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        sockets = [n for n in os.listdir(runtime) if n.startswith("wayland-")
                   and not n.endswith(".lock")]
        if sockets:
            return process, sockets[0]
        time.sleep(0.05)
    process.kill()
    raise SystemExit("%s did not start" % argv[0])


def wayland_runs(binary, runs, argv, env=None, integration=None, unprivileged=False):
    with tempfile.TemporaryDirectory() as runtime, tempfile.TemporaryDirectory() as local:
        os.chmod(runtime, 0o700)
        if unprivileged and os.geteuid() == 0:
            # Sway refuses to run as root; the tool, as root, still reaches its socket.
            os.chown(runtime, NOBODY, NOBODY)
            argv = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                    "--clear-groups", *argv]
            env = dict(env or {}, HOME=runtime)
        process, socket = compositor(argv, runtime, env)
        try:
            return [wayland_run(binary, runtime, socket, local, integration)
                    for _ in range(runs)]
        finally:
            process.terminate()
            process.wait()


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    results = {}
    with tempfile.TemporaryDirectory() as local, Display() as display:
        results["X11 (Xvfb)"] = [x11_run(binary, display, local) for _ in range(runs)]
    weston = ["weston", "--backend=headless-backend.so", "--socket=wayland-kivo3",
              "--width=1280", "--height=800"]
    results["Wayland, Weston"] = wayland_runs(binary, runs, weston)
    results["Wayland, Weston, wayland-egl"] = wayland_runs(binary, runs, weston,
                                                           integration="wayland-egl")
    with tempfile.NamedTemporaryFile("w", suffix=".sway") as config:
        config.write("output HEADLESS-1 resolution 1280x800\n")
        config.flush()
        os.chmod(config.name, 0o644)
        results["Wayland, Sway"] = wayland_runs(
            binary, runs, ["sway", "--config", config.name],
            {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
             "WLR_RENDERER": "pixman"}, unprivileged=True)
    for name, values in results.items():
        drawn = ""
        if name.startswith("Wayland"):
            drawn = (", title bar drawn by the compositor" if all(v[2] for v in values)
                     else ", title bar drawn by Qt")
        print("%-28s start-to-window %.3f s (median of %d; %.3f-%.3f), peak memory %.1f MB%s"
              % (name, statistics.median(v[0] for v in values), runs,
                 min(v[0] for v in values), max(v[0] for v in values),
                 statistics.median(v[1] for v in values) / 1024, drawn))


if __name__ == "__main__":
    main()
