"""Drives the real binary on a private Xvfb display: windows by title, keys, clicks, pixels, the
window manager's ping and close request, and the accessibility tree."""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay, protocol

TITLE = "Import de configuration Kivo 3"
DIALOG_TITLE = "Sélectionnez un fichier Kivo3.ini"
DETAILS_TITLE = "Détail de la configuration trouvée"
SUCCESS_TITLE = "L'import a réussi !"
NO_APPLICATION_TITLE = "Ouverture impossible"

MAIN_SIZE = (924, 284)  # the main window's client area
# Points of the main window's client area: the middle of each control as its form places it.
RECHERCHER = (619 + 72, 124 + 21)
SELECTIONNER = (771 + 72, 124 + 21)
IMPORTER = (724 + 96, 226 + 25)
DETAILS = (472 + 33, 245 + 11)
VOIR = (544 + 20, 245 + 11)
DEPLACER = (621 + 20, 220 + 42)  # the second item of the mode group
NEUTRAL = (300, 30)  # on a label: a click there changes nothing
# The caption of "Rechercher" (left, top, width, height), dark once the button is enabled.
RECHERCHER_CAPTION = (619 + 8, 124 + 6, 144 - 16, 42 - 12)
IMPORTER_CAPTION = (724 + 8, 226 + 6, 192 - 16, 49 - 12)
SELECTIONNER_CAPTION = (771 + 8, 124 + 6, 144 - 16, 42 - 12)

# A configuration as the game writes it.
CONTENTS = "[Paramètres]\r\nDimensions=3\r\n"


class Failure(Exception):
    pass


class Skip(Exception):
    """What this machine lacks for a test to run."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(condition, timeout, interval=0.05):
    """The first true value of the condition within the timeout, None without one."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def wait_for(condition, timeout, message, interval=0.05):
    value = poll(condition, timeout, interval)
    check(value, message)
    return value


class Display:
    """A private X server; every process started through it is ended with it."""

    def __init__(self, screen="1280x800x24"):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen,
             "-nolisten", "tcp"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        check(number, "Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.processes = []
        self.scratch = []
        # Settings of their own (the open-file dialog keeps its history there), not the user's.
        self.env["XDG_CONFIG_HOME"] = tempfile.mkdtemp(prefix="kivo3-e2e-config-")
        self.scratch.append(self.env["XDG_CONFIG_HOME"])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        try:
            self.stop_server()
        finally:
            for folder in self.scratch:
                shutil.rmtree(folder, ignore_errors=True)

    def stop_server(self):
        """Ends the X server so that it removes its lock file and socket: SIGTERM and a wait.
        Killed, Xvfb leaves them behind and that display stays taken for later runs."""
        number = self.env["DISPLAY"][1:]
        leftovers = ["/tmp/.X%s-lock" % number, "/tmp/.X11-unix/X%s" % number]
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        left = [path for path in leftovers if os.path.exists(path)]
        check(not left, "Xvfb left %s behind" % ", ".join(left))

    def start(self, argv, **env):
        p = subprocess.Popen(argv, env=dict(self.env, **env), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.processes.append(p)
        return p

    def window_manager(self, name="openbox"):
        """Starts a reparenting window manager, Openbox or KWin ("kwin_x11"), and waits until it
        manages the screen."""
        if name == "openbox":
            manager = self.start(["openbox", "--sm-disable"])
        else:
            # KWin's settings and runtime files of its own, and no session bus: nothing of a
            # desktop running on the machine.
            home = tempfile.mkdtemp(prefix="kivo3-e2e-kwin-")
            self.scratch.append(home)
            manager = self.start([name], XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=home,
                                 DBUS_SESSION_BUS_ADDRESS="unix:path=%s/none" % home)
        x = xdisplay.Display(self.env["DISPLAY"])
        check_atom = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + 20
        while x.screen().root.get_full_property(check_atom, 0) is None:
            if time.monotonic() > deadline or manager.poll() is not None:
                raise Failure("the window manager %s did not start" % name)
            time.sleep(0.05)
        x.close()

    def frame_geometry(self, window):
        """The geometry of the frame the window manager put around a window."""
        x = xdisplay.Display(self.env["DISPLAY"])
        frame = x.create_resource_object("window", int(window))
        root = x.screen().root
        while frame.query_tree().parent != root:
            frame = frame.query_tree().parent
        g = frame.get_geometry()
        x.close()
        return g.x, g.y, g.width, g.height

    def settled_frames(self, main, window, calm=0.6, timeout=5):
        """The frames of both windows once both have kept still for the calm span (or at the
        timeout): the tool centres a window again once the window manager says how thick its
        frame is."""
        last, since = None, time.monotonic()
        deadline = since + timeout
        # A window manager says how thick the frame is at a moment of its own, maybe after the
        # window has kept still for the calm span; the window is centred again only then.
        if self.frame_geometry(window)[:2] != self.geometry(window)[:2]:
            poll(lambda: self.property(window, "_NET_FRAME_EXTENTS"), timeout)
        while True:
            now = self.frame_geometry(main), self.frame_geometry(window)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= calm or time.monotonic() > deadline:
                return now
            time.sleep(0.05)

    def property(self, window, name):
        """The value of a window's property, None where it has none."""
        x = xdisplay.Display(self.env["DISPLAY"])
        try:
            value = x.create_resource_object("window", int(window)).get_full_property(
                x.intern_atom(name), X.AnyPropertyType)
            return value.value if value else None
        finally:
            x.close()

    def move_frame(self, window, x, y):
        """Moves a window so that its frame's corner is at x, y, and waits until it is there."""
        # xdotool moves the client window; the window manager puts the frame around it.
        cx, cy, _, _ = self.geometry(window)
        fx, fy, _, _ = self.frame_geometry(window)
        if (fx, fy) == (x, y):
            return
        self.xdotool("windowmove", window, str(x + cx - fx), str(y + cy - fy))
        wait_for(lambda: self.frame_geometry(window)[:2] == (x, y), 5,
                 "the window did not move to %d,%d" % (x, y))

    def press(self, window, x, y, pointer=None):
        """A click at a point of a window's client area, the pointer then sent to a point of the
        screen at once, before whatever the click opens is shown."""
        wx, wy, _, _ = self.geometry(window)
        then = ["mousemove", str(pointer[0]), str(pointer[1])] if pointer else []
        self.xdotool("mousemove", str(wx + x), str(wy + y), "click", "1", *then)

    def open_look_close(self, main, button, title, close, name, pointer, look):
        """Opens a window with a press on a button of the main window (the pointer then sent
        away), hands it to `look`, closes it with a key once it has the keyboard, and waits until
        the main window takes input again; what `look` returned."""
        self.press(main, *button, pointer)
        window = self.window(title)
        seen = look(window)
        wait_for(lambda: self.xdotool("getwindowfocus") == window, 5,
                 "the %s took no keys" % name)
        self.key(close)
        wait_for(lambda: self.gone(title, 1), 5, "the %s stayed open" % name)
        if title == DIALOG_TITLE:
            self.wait_dialog_over(main)
        return seen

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

    def windows_of(self, process):
        """The visible windows of a process: its main window and any box over it."""
        return self.xdotool("search", "--onlyvisible", "--pid", str(process.pid)).split()

    def gone(self, title, timeout=5):
        """Whether no visible window bears the title within the timeout (looked at least once)."""
        return bool(poll(lambda: not self.xdotool("search", "--onlyvisible", "--name",
                                                  "^" + re.escape(title) + "$"), timeout))

    def geometry(self, window):
        """A window's client area on the screen. Xlib, not xdotool: under a reparenting window
        manager xdotool adds the frame's offset twice."""
        x = xdisplay.Display(self.env["DISPLAY"])
        try:
            client = x.create_resource_object("window", int(window))
            g = client.get_geometry()
            origin = client.translate_coords(x.screen().root, 0, 0)
            return -origin.x, -origin.y, g.width, g.height
        finally:
            x.close()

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

    def invitation(self, process):
        """The main window of a tool started with an empty per-user folder, and the box that
        invites to import over it, once both are shown (the box bears the window's title)."""
        self.count(TITLE, 2)
        windows = self.windows_of(process)
        main = [w for w in windows if self.geometry(w)[2:] == MAIN_SIZE]
        check(len(main) == 1, "no main window among %s" % windows)
        return main[0], next(w for w in windows if w != main[0])

    def start_without_opener(self, binary, root):
        """Starts the tool with an empty per-user folder under root and nothing to open a file
        with (no xdg-open, no desktop portal), so that "Voir" says so in a box; the process, its
        main window and the invitation over it."""
        empty = os.path.join(root, "bin")
        os.makedirs(empty)
        process = self.start([binary], LOCALAPPDATA=os.path.join(root, "local"), PATH=empty,
                             DBUS_SESSION_BUS_ADDRESS="unix:path=%s/none" % empty)
        return (process, *self.invitation(process))

    def start_invited(self, argv, local, **env):
        """Starts the tool with an empty per-user folder and dismisses the box that invites to
        import; the process and its main window."""
        process = self.start(argv, LOCALAPPDATA=local, **env)
        main, box = self.invitation(process)
        # A key pressed before the box has the keyboard goes to no window.
        wait_for(lambda: self.xdotool("getwindowfocus") == box, 5, "the invitation took no keys")
        self.key("Return")
        wait_for(lambda: self.windows_of(process) == [main], 5, "the invitation stayed open")
        return process, main

    def wait_dialog_over(self, main):
        """Waits until the main window's controls are enabled again after the open-file dialog:
        the dialog is another process's, and its window goes before the window's wait for it
        ends; a click meanwhile is refused."""
        wait_for(lambda: self.dark_pixels(main, *SELECTIONNER_CAPTION) > 20, 5,
                 "the main window stayed busy after the dialog")

    def select_file(self, process, main, path):
        """Chooses a configuration through "Sélectionner" and its open-file dialog, and waits
        until the window has taken it ("Importer" enabled)."""
        self.click(main, *SELECTIONNER)
        dialog = self.window(DIALOG_TITLE)
        wait_for(lambda: self.xdotool("getwindowfocus") == dialog, 5, "the dialog took no keys")
        self.type(path)
        self.key("Return")
        check(self.gone(DIALOG_TITLE), "the dialog stayed open")
        wait_for(lambda: self.windows_of(process) == [main], 5, "the completer stayed open")
        # The dialog is another process's: the window takes the file a moment after it closes.
        wait_for(lambda: self.dark_pixels(main, *IMPORTER_CAPTION) > 20, 5,
                 "the file chosen was not taken")

    def start_selected(self, argv, local, path, **env):
        """Starts the tool as start_invited does and chooses a file by hand; the process and its
        main window."""
        process, main = self.start_invited(argv, local, **env)
        self.select_file(process, main, path)
        return process, main

    def send_protocol(self, window, name, connection=None, data=()):
        """A WM_PROTOCOLS message as a window manager sends it (WM_DELETE_WINDOW, _NET_WM_PING)."""
        x = connection or xdisplay.Display(self.env["DISPLAY"])
        target = x.create_resource_object("window", int(window))
        atom = x.intern_atom(name)
        event = protocol.event.ClientMessage(
            window=target, client_type=x.intern_atom("WM_PROTOCOLS"),
            data=(32, [atom, *data, 0, 0, 0, 0][:5]))
        target.send_event(event, event_mask=X.NoEventMask)
        # A round trip: a connection closed after a mere flush loses some of its requests.
        x.sync()
        if connection is None:
            x.close()

    def ping(self, window, timeout):
        """Seconds until the window answers the window manager's _NET_WM_PING, None without an
        answer within the timeout. Qt answers on the root window."""
        x = xdisplay.Display(self.env["DISPLAY"])
        try:
            root = x.screen().root
            root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
            x.sync()
            ping = x.intern_atom("_NET_WM_PING")
            stamp = int(time.monotonic() * 1000) & 0x7FFFFFFF
            sent = time.monotonic()
            self.send_protocol(window, "_NET_WM_PING", x, [stamp, int(window)])
            while time.monotonic() - sent < timeout:
                while x.pending_events():
                    event = x.next_event()
                    if (event.type == X.ClientMessage and event.window == root
                            and list(event.data[1][:2]) == [ping, stamp]):
                        return time.monotonic() - sent
                select.select([x.display.socket], [], [], 0.02)
            return None
        finally:
            x.close()


def off_centre(frames):
    """How far, in pixels, the second frame's centre is from the first's: dx, dy."""
    (mx, my, mw, mh), (wx, wy, ww, wh) = frames
    return (wx + ww / 2) - (mx + mw / 2), (wy + wh / 2) - (my + mh / 2)


def check_centred(display, main, window, name):
    """The window's frame is centred on the main window's frame, within 3 pixels, once both
    have kept still."""
    dx, dy = off_centre(display.settled_frames(main, window))
    check(max(abs(dx), abs(dy)) <= 3,
          "the %s's frame is off the main window's centre by %+.1f,%+.1f" % (name, dx, dy))


def cpu_seconds(process):
    """The processor time a process has used, from /proc/PID/stat."""
    with open("/proc/%d/stat" % process.pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def busy(process, span=0.3):
    """Whether the process works over the span: a walk is running. An idle window uses next to
    nothing; a walk waiting on a cold disk uses a few percent of a core, not most of it."""
    before = cpu_seconds(process)
    time.sleep(span)
    return cpu_seconds(process) - before >= 0.1 * span


def wait_walking(process, timeout=5):
    wait_for(lambda: busy(process), timeout, "no walk began within %ss" % timeout, interval=0)


def wait_exit(process, timeout):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("the tool did not end within %ss" % timeout)


def workspace():
    return tempfile.TemporaryDirectory(prefix="kivo3-e2e-")


def plant(path, contents=CONTENTS):
    """Writes a configuration file, and the folders above it, in the game's encoding."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="cp1252", newline="") as f:
        f.write(contents)


def descendants(pid):
    """The processes below a process."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue  # ended meanwhile
            parents.setdefault(parent, []).append(int(entry))
    found, pending = [], [pid]
    while pending:
        children = parents.get(pending.pop(), [])
        found += children
        pending += children
    return found


class Accessibility:
    """A private session bus and accessibility bus for this process and the tools it starts, so
    that pyatspi reads their widgets. Enter it before the Display: the tools take the session
    bus's address from the environment."""

    def __init__(self):
        self.processes = []

    def __enter__(self):
        try:
            bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address"],
                             stdout=subprocess.PIPE, text=True)
            address = bus.stdout.readline().strip()
            check(address, "the session bus did not start")
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
            # The buses of a desktop this may run under must not answer instead.
            for name in ("DISPLAY", "AT_SPI_BUS_ADDRESS"):
                os.environ.pop(name, None)
            os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            # The accessibility bus's address is kept under XDG_RUNTIME_DIR (else in
            # ~/.cache/at-spi, shared by every run): one of this run's own.
            self.runtime = tempfile.mkdtemp(prefix="kivo3-e2e-runtime-")
            os.environ["XDG_RUNTIME_DIR"] = self.runtime
            self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                       stdout=subprocess.DEVNULL)
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi
            import pyatspi
            self.pyatspi = pyatspi
            # A busy window must make a call fail soon, not after D-Bus's 25 s.
            Atspi.set_timeout(2000, 2000)
        except BaseException:
            self.__exit__()
            raise
        return self

    def spawn(self, argv, **options):
        p = subprocess.Popen(argv, stderr=subprocess.DEVNULL, **options)
        self.processes.append(p)
        return p

    def __exit__(self, *exc):
        # The buses start helpers of their own (the accessibility bus and its registry).
        for p in reversed(self.processes):
            for pid in [p.pid] + descendants(p.pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            p.wait()
        if getattr(self, "runtime", None):
            shutil.rmtree(self.runtime, ignore_errors=True)

    def find(self, process, name, timeout):
        """The accessible object of the tool's widget with this name; None when the tool does
        not answer within the timeout."""
        def lookup():
            try:
                desktop = self.pyatspi.Registry.getDesktop(0)
                for app in desktop:
                    if app is not None and app.get_process_id() == process.pid:
                        return self.pyatspi.findDescendant(app, lambda a: a.name == name)
            except Exception:  # a call that timed out or an object that went away
                return None
            return None
        return poll(lookup, timeout, interval=0.1)

    def text(self, process, name, timeout=4):
        """The text of the tool's field with this accessible name, None without an answer."""
        field = self.find(process, name, timeout)
        try:
            return field.queryText().getText(0, -1) if field else None
        except Exception:
            return None

    def enabled(self, process, name, timeout=4):
        """Whether the tool's control with this accessible name is enabled; False without an
        answer."""
        control = self.find(process, name, timeout)
        try:
            return bool(control) and control.getState().contains(self.pyatspi.STATE_ENABLED)
        except Exception:
            return False

    def focused(self, process):
        """The name of the tool's widget that has the keyboard focus, None without one."""
        def lookup():
            try:
                desktop = self.pyatspi.Registry.getDesktop(0)
                for app in desktop:
                    if app is not None and app.get_process_id() == process.pid:
                        found = self.pyatspi.findDescendant(
                            app, lambda a: a.getState().contains(self.pyatspi.STATE_FOCUSED))
                        return found.name if found else None
            except Exception:
                return None
            return None
        return lookup()

    def item_states(self, process, name, timeout=4):
        """The cells of the tool's tree or list with this accessible name: each cell's name
        with the names of its states ("checked", "expandable"). None without an answer."""
        view = self.find(process, name, timeout)
        if view is None:
            return None
        try:
            return [(item.name, {self.pyatspi.stateToString(state)
                                 for state in item.getState().getStates()})
                    for item in view if item.getRole() == self.pyatspi.ROLE_TABLE_CELL]
        except Exception:
            return None

    def current_item(self, view):
        """The name of the focused item of a tree or list, None without one."""
        try:
            for item in view:
                if item.getState().contains(self.pyatspi.STATE_FOCUSED):
                    return item.name
        except Exception:
            return None
        return None


def run(tests, *context):
    """Runs the test functions named after the binary's path (all when none is), each with that
    path and the context given; exit status 1 on the first failure."""
    # Ended from outside (a timeout), the script still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    binary = sys.argv[1]
    chosen = sys.argv[2:]
    for test in tests:
        if chosen and test.__name__ not in chosen:
            continue
        try:
            test(binary, *context)
            print("PASS", test.__name__)
        except Skip as reason:
            print("SKIP", test.__name__ + ":", reason)
        except Failure as failure:
            print("FAIL", test.__name__ + ":", failure)
            sys.exit(1)
