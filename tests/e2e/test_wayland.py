"""The real binary as a native Wayland client of a compositor that draws no title bars (Weston,
as GNOME's mutter): Qt draws each window's title bar, and a click on its × closes the window:
the invitation, the open-file dialog (another process's), the detail window, a message box and
at last the main window, which ends the tool. Weston runs nested in a private Xvfb display (its
X11 backend has input); where it put each window is read from its scene graph."""

import collections
import os
import re
import subprocess

from harness import (DETAILS, DETAILS_TITLE, DIALOG_TITLE, IMPORTER_CAPTION, SELECTIONNER,
                     SELECTIONNER_CAPTION, TITLE, VOIR, Display, check, descendants, plant, poll,
                     run, wait_exit, wait_for, workspace)

SCREEN = (1400, 900)  # larger than every window of the tool with its title bar
SOCKET = "wayland-kivo3"
CONFIG = """[core]
idle-time=0
[shell]
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
[input-method]
path=
"""
# Where Qt 6.4 draws the × of a title bar: from the top right corner of the window's surface.
CROSS = (-18, 15)
TITLE_BAR = 20  # the least height of a title bar
MAIN = (924, 284)  # the main window's content: its size tells it from a box bearing its title

# A toplevel of the scene graph: its process, title, surface and the part of it that is the
# window's own content, each as (left, top, right, bottom) on Weston's screen.
View = collections.namedtuple("View", "pid title surface content")
VIEW = re.compile(r"\tView \d+ \(role xdg_toplevel, PID (\d+), surface ID \d+, "
                  r"top-level window '(.*)' of ")
BOX = r"\((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)"


class Weston:
    """A Weston compositor nested in the display, on a runtime folder of its own, with its debug
    interface on so that weston-debug prints its scene graph."""

    def __init__(self, display, root):
        self.display = display
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        config = os.path.join(runtime, "weston.ini")
        with open(config, "w") as f:
            f.write(CONFIG)
        display.start(["weston", "--backend=x11-backend.so", "--use-pixman", "--debug",
                       "--socket=" + SOCKET, "--config=" + config, "--width=%d" % SCREEN[0],
                       "--height=%d" % SCREEN[1]], XDG_RUNTIME_DIR=runtime)
        self.env = {"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": SOCKET}
        # Its shell is up once the background shows.
        wait_for(lambda: "background for output" in self.scene(), 10, "Weston did not start")
        self.screen = display.xdotool("search", "--onlyvisible", "--class", "weston")
        # Its keys whichever window the pointer is over.
        display.xdotool("windowfocus", "--sync", self.screen)
        self.origin = display.geometry(self.screen)[:2]
        self.park()

    def scene(self):
        try:
            return subprocess.run(["weston-debug", "scene-graph"], env=dict(os.environ, **self.env),
                                  capture_output=True, text=True, timeout=10).stdout
        except subprocess.TimeoutExpired:
            return ""

    def views(self):
        """The toplevels on the screen, the topmost first."""
        found = []
        lines = self.scene().splitlines()
        for i, line in enumerate(lines):
            match = VIEW.match(line)
            if not match:
                continue
            surface = re.search(r"position: " + BOX, lines[i + 1])
            opaque = re.search(r"\[opaque: " + BOX, lines[i + 2])
            found.append(View(int(match[1]), match[2], tuple(map(int, surface.groups())),
                              tuple(map(int, (opaque or surface).groups()))))
        return found

    def window(self, process, title, match=lambda view: True, timeout=10):
        """The topmost view of a window of the process or of its children with this title, once
        it stays put."""
        state = {}

        def settled():
            pids = {process.pid, *descendants(process.pid)}
            views = [v for v in self.views() if v.pid in pids and v.title == title and match(v)]
            top = views[0] if views else None
            if top and top == state.get("top"):
                return top
            state["top"] = top
            return None
        view = wait_for(settled, timeout, "no window titled %r" % title, interval=0.1)
        left, top, right, bottom = view.surface
        check(left >= 0 and top >= 0 and right <= SCREEN[0] and bottom <= SCREEN[1],
              "%r lies off the screen: %s" % (title, view.surface))
        return view

    def gone(self, view, timeout=5):
        return poll(lambda: view not in self.views(), timeout) is not None

    def move(self, x, y):
        """The pointer to a point of Weston's screen. Weston's X11 backend takes each motion as
        a shift from the last point it saw, and the pointer's place as it enters the window: a
        point is reached exactly by way of the outside."""
        self.display.xdotool("mousemove", str(self.origin[0] + SCREEN[0] + 50), "0",
                             "mousemove", str(self.origin[0] + x), str(self.origin[1] + y))

    def park(self):
        """The pointer off every window, where no tooltip can show."""
        self.move(SCREEN[0] - 1, SCREEN[1] - 1)

    def click(self, view, x, y):
        """A click at a point of a window's content."""
        self.move(view.content[0] + x, view.content[1] + y)
        self.display.xdotool("click", "1")
        self.park()

    def close(self, view):
        """A click on the × of the window's title bar, and the wait until the window is gone."""
        check(view.content[1] - view.surface[1] >= TITLE_BAR,
              "%r has no title bar: its surface %s, its content %s"
              % (view.title, view.surface, view.content))
        self.move(view.surface[2] + CROSS[0], view.surface[1] + CROSS[1])
        self.display.xdotool("click", "1")
        self.park()
        check(self.gone(view), "the × of %r did not close it" % view.title)


def every_window_closed_by_its_cross(binary):
    with workspace() as root, Display("%dx%dx24" % (SCREEN[0] + 100, SCREEN[1])) as display:
        weston = Weston(display, root)
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        # No application opens the file: "Voir" then says so in a box.
        opener = os.path.join(root, "bin", "xdg-open")
        os.makedirs(os.path.dirname(opener))
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(opener, 0o755)
        process = display.start(
            [binary], QT_QPA_PLATFORM="wayland", DISPLAY="",
            LOCALAPPDATA=os.path.join(root, "local"),
            PATH=os.path.dirname(opener) + ":" + os.environ["PATH"],
            DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "no-bus"), **weston.env)

        # The invitation bears the main window's title, over it.
        def is_main(view):
            return (view.content[2] - view.content[0], view.content[3] - view.content[1]) == MAIN
        weston.close(weston.window(process, TITLE, lambda view: not is_main(view)))
        main = weston.window(process, TITLE, is_main)

        def dialog(path=None):
            """"Sélectionner": the dialog closed with its ×, or the file typed in it."""
            weston.click(main, *SELECTIONNER)
            view = weston.window(process, DIALOG_TITLE)
            if path is None:
                weston.close(view)
            else:
                display.type(path)
                display.key("Return")
                check(weston.gone(view), "the dialog stayed open")
            # The window answers again once the dialog's process has ended.
            wait_for(lambda: not descendants(process.pid), 5, "the dialog's process did not end")
            # And once its wait for it has ended: a click before is refused.
            wait_for(lambda: display.dark_pixels(
                weston.screen, main.content[0] + SELECTIONNER_CAPTION[0],
                main.content[1] + SELECTIONNER_CAPTION[1], *SELECTIONNER_CAPTION[2:]) > 20, 5,
                "the main window stayed busy after the dialog")
        dialog()
        dialog(source)
        wait_for(lambda: display.dark_pixels(weston.screen, main.content[0] + IMPORTER_CAPTION[0],
                                             main.content[1] + IMPORTER_CAPTION[1],
                                             *IMPORTER_CAPTION[2:]) > 20, 5,
                 "the file chosen was not taken")

        weston.click(main, *DETAILS)
        weston.close(weston.window(process, DETAILS_TITLE))
        weston.click(main, *VOIR)
        weston.close(weston.window(process, "Ouverture impossible"))
        check(process.poll() is None, "the tool ended")

        weston.close(weston.window(process, TITLE, is_main))
        check(wait_exit(process, 5) == 0, "exit status not 0")


run([every_window_closed_by_its_cross])
