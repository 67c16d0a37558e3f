#!/usr/bin/python3
"""Where the real binary's secondary windows open, under Openbox and under KWin (kwin_x11), in
Xvfb: each window's frame centre against the main window's frame centre, frames as the window
manager draws them (the window's ancestor below the root, as `xwininfo -frame` reads it).

Kinds of window, each opened OPENINGS times (20 by default) under each window manager:
- invitation: the box that invites to import, shown at start with an empty target folder (the
  tool is started again for each opening);
- box: "Ouverture impossible", shown by "Voir" where nothing can open the file (the tool runs
  with no xdg-open on its PATH and no session bus);
- dialog: the open-file dialog of "Sélectionner", shown by a process of its own;
- details: the detail window of "Détails", a file being chosen.
Between openings the pointer goes round the screen's four corners and the button pressed (the
pointer is moved right after the click, before the window opens), and the main window is moved
in turn between where it opened and two other places where every window still fits the screen.
Each position is read once both frames have kept still for 0.6 s (the tool centres a window
again once the window manager says how thick its frame is).

Prints, per window manager and kind: openings, max |dx|, max |dy| (pixels; the frame centre of
the window minus that of the main window), how many openings were off by more than 3 px, and
with -v every opening. A window manager that is not installed is skipped with a message. KWin
runs with settings of its own and no session bus.
Needs: xvfb xdotool python3-xlib openbox, and kwin-x11 kwin-style-breeze for KWin.
Usage: bench/placement.py [-v] BINARY [OPENINGS]"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import (DETAILS, DETAILS_TITLE, DIALOG_TITLE, NO_APPLICATION_TITLE,  # noqa: E402
                     SELECTIONNER, VOIR, Display, off_centre, plant)

WINDOW_MANAGERS = ("openbox", "kwin_x11")
# Where the main window's frame is moved between openings (None: where it opened), and where
# the pointer waits as a window opens (None: on the button pressed).
MAIN_PLACES = (None, (40, 120), (320, 360))
POINTER = ((5, 5), (1274, 5), (5, 794), (1274, 794), None)


def invitation(display, binary, root, openings, record):
    for i in range(openings):
        pointer = POINTER[i % len(POINTER)] or (640, 400)  # over the main window
        display.xdotool("mousemove", *map(str, pointer))
        process = display.start([binary], LOCALAPPDATA=os.path.join(root, "local%d" % i))
        main, box = display.invitation(process)
        record(off_centre(display.settled_frames(main, box)))
        process.terminate()
        process.wait()


def repeated(kind):
    """Opens the kind's window again and again in one run of the tool, the main window moved
    and the pointer sent round between openings."""
    def measure(display, binary, root, openings, record):
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        empty = os.path.join(root, "bin")
        os.makedirs(empty)
        # Nothing to open the file with: no xdg-open, no desktop portal.
        process, main = display.start_selected(
            [binary], os.path.join(root, "local"), source, PATH=empty,
            DBUS_SESSION_BUS_ADDRESS="unix:path=%s/none" % empty)
        home = display.frame_geometry(main)[:2]
        button, title, close = {
            "box": (VOIR, NO_APPLICATION_TITLE, "Return"),
            "dialog": (SELECTIONNER, DIALOG_TITLE, "Escape"),
            "details": (DETAILS, DETAILS_TITLE, "Escape"),
        }[kind]
        for i in range(openings):
            display.move_frame(main, *(MAIN_PLACES[i % len(MAIN_PLACES)] or home))
            record(display.open_look_close(
                main, button, title, close, kind, POINTER[i % len(POINTER)],
                lambda window: off_centre(display.settled_frames(main, window))))
        process.terminate()
        process.wait()
    return measure


KINDS = (("invitation", invitation), ("box", repeated("box")), ("dialog", repeated("dialog")),
         ("details", repeated("details")))


def main():
    verbose = "-v" in sys.argv[1:]
    args = [a for a in sys.argv[1:] if a != "-v"]
    if not args:
        sys.exit(__doc__)
    binary = os.path.abspath(args[0])
    openings = int(args[1]) if len(args) > 1 else 20
    print("%-9s %-11s %8s %9s %9s %9s"
          % ("manager", "window", "openings", "max |dx|", "max |dy|", "off > 3px"))
    for manager in WINDOW_MANAGERS:
        if not shutil.which(manager):
            print("%-9s skipped: %s is not installed" % (manager, manager))
            continue
        for kind, measure in KINDS:
            offsets = []

            def record(found):
                offsets.append(found)
                if verbose:
                    print("  %s %s opening %d: dx %+.1f dy %+.1f"
                          % (manager, kind, len(offsets), *found), flush=True)
            with tempfile.TemporaryDirectory(prefix="kivo3-bench-") as root, \
                    Display() as display:
                display.window_manager(manager)
                measure(display, binary, root, openings, record)
            print("%-9s %-11s %8d %9.1f %9.1f %9d"
                  % (manager, kind, len(offsets), max(abs(dx) for dx, _ in offsets),
                     max(abs(dy) for _, dy in offsets),
                     sum(1 for found in offsets if max(map(abs, found)) > 3)), flush=True)


main()
