"""The real binary as a native Wayland client of a compositor that draws no title bars (Weston,
as GNOME's mutter): Qt draws each window's title bar, and its close button closes the window,
the invitation box's, the detail window's and the main window's alike. Weston runs nested in a
private Xvfb display (its X11 backend, which has input); the windows are found on its screen by
what changed there, and closed with a click on their close button."""

import os
import subprocess

from harness import Display, check, plant, poll, run, wait_exit, wait_for, workspace

SCREEN = (1280, 800)
PANEL = 0  # no panel: nothing on the screen changes but the windows
CORNER = (SCREEN[0] - 5, SCREEN[1] - 5)  # where the pointer waits, off every window


class Weston:
    """A Weston compositor nested in the display, on a runtime folder of its own."""

    def __init__(self, display, root):
        self.display = display
        self.runtime = os.path.join(root, "runtime")
        os.mkdir(self.runtime)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as f:
            f.write("[shell]\npanel-position=none\nbackground-color=0xff204060\n")
        display.start(["weston", "--backend=x11-backend.so", "--use-pixman",
                       "--socket=wayland-kivo3", "--config=" + config,
                       "--width=%d" % SCREEN[0], "--height=%d" % SCREEN[1]],
                      XDG_RUNTIME_DIR=self.runtime)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "wayland-kivo3")), 10,
                 "Weston did not start")
        # Its window, a moment after its socket.
        wait_for(lambda: display.xdotool("search", "--onlyvisible", "--class", "weston"), 10,
                 "Weston's window did not show")
        self.display.xdotool("mousemove", *map(str, CORNER))
        state = {}

        def drawn():
            # Its background drawn and no longer changing.
            shot = self.shot()
            if shot[100][:3] == b"\x20\x40\x60" and shot == state.get("shot"):
                return shot
            state["shot"] = shot
            return None
        self.empty = wait_for(drawn, 10, "Weston drew no background", interval=0.3)

    def env(self, **extra):
        env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "wayland-kivo3",
               "QT_QPA_PLATFORM": "wayland", "DISPLAY": ""}
        env.update(extra)
        return env

    def shot(self):
        """The screen's pixels below the panel, one bytes object a row."""
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.display.env,
                             capture_output=True, timeout=20).stdout
        width, height = SCREEN
        data = ppm[len(ppm) - width * height * 3:]
        return [data[y * width * 3:(y + 1) * width * 3] for y in range(PANEL, height)]

    def changed(self, before, after=None):
        """The rectangle (left, top, right, bottom) of what changed on the screen since
        `before`, None when nothing did."""
        after = after or self.shot()
        rows = [y for y, (a, b) in enumerate(zip(before, after)) if a != b]
        if not rows:
            return None
        left, right = SCREEN[0], 0
        for y in rows:
            a, b = before[y], after[y]
            first = next(i for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
            last = next(i for i in range(len(a) - 3, -1, -3) if a[i:i + 3] != b[i:i + 3])
            left, right = min(left, first // 3), max(right, last // 3)
        return left, rows[0] + PANEL, right, rows[-1] + PANEL

    def window(self, before, message):
        """The rectangle of a window that shows over the screen `before`, once it stays put;
        the screen with it."""
        state = {}

        def settled():
            shot = self.shot()
            area = self.changed(before, shot)
            if area and area == state.get("area"):
                return area, shot
            state["area"] = area
            return None
        area, shot = wait_for(settled, 10, message, interval=0.3)
        if area[2] < SCREEN[0] - 1:
            return area, shot
        # Weston places a window at random, its size taken before Qt adds the title bar: the
        # window may run off the screen. Dragged by its title bar back into view.
        x, y = area[0] + 40, area[1] + 15
        self.display.xdotool("mousemove", str(x), str(y), "mousedown", "1")
        self.display.xdotool("mousemove", str(x - 200), str(y))
        self.display.xdotool("mouseup", "1")
        self.display.xdotool("mousemove", *map(str, CORNER))
        state.clear()
        return wait_for(settled, 10, message + " once moved", interval=0.3)

    def settled(self, before, message):
        """The screen once it differs from `before` and stays the same for a moment."""
        state = {}

        def stable():
            shot = self.shot()
            if shot != before and shot == state.get("shot"):
                return shot
            state["shot"] = shot
            return None
        return wait_for(stable, 10, message, interval=0.3)

    def close(self, area):
        """A click on the close button Qt draws at the right of a window's title bar."""
        left, top, right, bottom = area
        self.display.xdotool("mousemove", str(right - 12), str(top + 15), "click", "1")
        self.display.xdotool("mousemove", *map(str, CORNER))


def close_buttons(binary):
    with workspace() as root, Display() as display:
        weston = Weston(display, root)
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        process = display.start([binary], **weston.env(
            LOCALAPPDATA=os.path.join(root, "local"),
            KIVO3_E2E_DRIVES="C=" + os.path.dirname(os.path.dirname(source))))
        main, with_main = weston.window(weston.empty, "the main window did not show")
        check(main[3] - main[1] > 284 + 20, "the main window %s has no title bar" % (main,))

        # The invitation, closed with its close button.
        box, _ = weston.window(with_main, "the invitation did not show")
        weston.close(box)
        check(poll(lambda: weston.changed(with_main) is None, 5) is not None,
              "the invitation's close button did not close it")

        # The keyboard alone to the detail window: Rechercher, which finds the folder and hands
        # the keyboard to Importer, then Tab to Détails.
        display.key("Return")
        searched = weston.settled(with_main, "the search showed nothing")
        display.key("Tab")
        on_details = weston.settled(searched, "Tab moved nothing")
        display.key("Return")
        details, _ = weston.window(on_details, "the detail window did not show")
        check(details[2] - details[0] >= 737 and details[3] - details[1] > 461 + 20,
              "the detail window %s has no title bar" % (details,))
        weston.close(details)
        check(poll(lambda: weston.changed(on_details) is None, 5) is not None,
              "the detail window's close button did not close it")
        check(process.poll() is None, "the tool ended")

        weston.close(main)
        check(wait_exit(process, 5) == 0, "exit status not 0")


run([close_buttons])
