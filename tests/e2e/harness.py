"""Drives the real binary on a private Xvfb display: windows by title, keys, clicks, pixels."""

import os
import re
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Display:
    """A private X server; every process started through it is ended with it."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        check(number, "Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.processes = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.server.kill()
        self.server.wait()

    def start(self, argv, **env):
        p = subprocess.Popen(argv, env=dict(self.env, **env), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.processes.append(p)
        return p

    def window_manager(self):
        """Starts a reparenting window manager (Openbox) and waits until it manages the screen."""
        from Xlib import display as xdisplay
        self.start(["openbox", "--sm-disable"])
        x = xdisplay.Display(self.env["DISPLAY"])
        check_atom = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + 10
        while x.screen().root.get_full_property(check_atom, 0) is None:
            if time.monotonic() > deadline:
                raise Failure("the window manager did not start")
            time.sleep(0.05)
        x.close()

    def frame_geometry(self, window):
        """The geometry of the frame the window manager put around a window."""
        from Xlib import display as xdisplay
        x = xdisplay.Display(self.env["DISPLAY"])
        frame = x.create_resource_object("window", int(window))
        root = x.screen().root
        while frame.query_tree().parent != root:
            frame = frame.query_tree().parent
        g = frame.get_geometry()
        x.close()
        return g.x, g.y, g.width, g.height

    def xdotool(self, *args, timeout=10):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout).stdout.strip()

    def window(self, title, timeout=10):
        """The id of the visible window with exactly this title, once it is there."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(title) + "$")
            if found:
                return found.splitlines()[-1]
            time.sleep(0.05)
        raise Failure("no window titled %r within %ss" % (title, timeout))

    def count(self, title, number, timeout=10):
        """Waits until that many visible windows bear the title (a box takes its window's)."""
        deadline = time.monotonic() + timeout
        while len(self.xdotool("search", "--onlyvisible", "--name",
                               "^" + re.escape(title) + "$").splitlines()) < number:
            if time.monotonic() > deadline:
                raise Failure("fewer than %d windows titled %r" % (number, title))
            time.sleep(0.05)

    def gone(self, title, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.xdotool("search", "--onlyvisible", "--name",
                                "^" + re.escape(title) + "$"):
                return True
            time.sleep(0.05)
        return False

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in out.splitlines())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "15", text)

    def click(self, window, x, y):
        """A click at a point of a window's client area."""
        wx, wy, _, _ = self.geometry(window)
        self.xdotool("mousemove", str(wx + x), str(wy + y), "click", "1")

    def pixels(self, window, x, y, w, h):
        """The RGB pixels of a rectangle of a window's client area."""
        wx, wy, _, _ = self.geometry(window)
        ppm = subprocess.run(["import", "-window", "root", "-crop",
                              "%dx%d+%d+%d" % (w, h, wx + x, wy + y), "ppm:-"],
                             env=self.env, capture_output=True, timeout=20).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        data = ppm[header.end():]
        return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]

    def dark_pixels(self, window, x, y, w, h):
        """How many nearly black pixels a rectangle holds: the text of an enabled control."""
        return sum(1 for r, g, b in self.pixels(window, x, y, w, h) if r + g + b < 150)


def wait_exit(process, timeout):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("the tool did not end within %ss" % timeout)


def workspace():
    return tempfile.TemporaryDirectory(prefix="kivo3-e2e-")


def run(tests):
    """Runs the test functions named after the binary's path (all when none is), each with that
    path; exit status 1 on the first failure."""
    binary = sys.argv[1]
    chosen = sys.argv[2:]
    for test in tests:
        if chosen and test.__name__ not in chosen:
            continue
        try:
            test(binary)
            print("PASS", test.__name__)
        except Failure as failure:
            print("FAIL", test.__name__ + ":", failure)
            sys.exit(1)
