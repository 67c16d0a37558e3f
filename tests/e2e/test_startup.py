"""Start-up of the real binary: the box when a configuration is already in place, the
invitation to import when there is none, and the window centred with its frame."""

import os
import subprocess
import time

from harness import (RECHERCHER_CAPTION, TITLE, Display, check, plant, run, wait_exit,
                     workspace)


def configuration_present(binary):
    with workspace() as local, Display() as display:
        plant(os.path.join(local, "Morvane", "Kivo3", "Kivo3.ini"))
        process = display.start([binary], LOCALAPPDATA=local)
        display.window(TITLE, timeout=10)
        display.count(TITLE, 2)  # the box bears the window's title
        display.key("Return")
        check(wait_exit(process, 5) == 0, "exit status not 0")


def invitation(binary):
    with workspace() as local, Display() as display:
        started = time.monotonic()
        process = display.start([binary], LOCALAPPDATA=local)
        main = display.window(TITLE)
        check(display.dark_pixels(main, *RECHERCHER_CAPTION) < 20,
              "Rechercher enabled before the checks")
        display.count(TITLE, 2, timeout=8)
        elapsed = time.monotonic() - started
        check(2.5 <= elapsed <= 6, "invitation after %.1f s instead of about 3" % elapsed)
        display.key("Return")
        # Answered, the ping shows that the key sent before it has been acted on.
        check(display.ping(main, 2) is not None, "no answer to the ping after the invitation")
        check(process.poll() is None, "the tool ended after the invitation")
        check(display.dark_pixels(main, *RECHERCHER_CAPTION) > 20, "Rechercher not enabled")
        check(os.path.isdir(os.path.join(local, "Morvane", "Kivo3")), "target not created")


def at_the_root():
    """What the root holds where the tool would import into it: another program's files there
    are not the test's business, only whether the tool made or changed one."""
    def state(path):
        try:
            st = os.lstat(path)
            return (st.st_ino, st.st_mtime_ns, st.st_size)
        except FileNotFoundError:
            return None
    return [state(path) for path in ("/Kivo3.ini", "/Morvane", "/Morvane/Kivo3",
                                     "/Morvane/Kivo3/Kivo3.ini")]


def no_target_folder(binary):
    """With no local data folder, and no argument or one that is not text, the tool says so and
    ends: nothing is written, neither at the root nor beside the argument's folder."""
    before = at_the_root()
    with workspace() as root, Display() as display:
        lookalike = os.path.join(root.encode(), b"cible\xef\xbf\xbd")
        os.mkdir(lookalike)
        env = {k: v for k, v in display.env.items()
               if k not in ("LOCALAPPDATA", "XDG_DATA_HOME", "HOME")}
        for arguments in ([], [os.path.join(root.encode(), b"cible\xe9")]):
            process = subprocess.Popen([os.path.abspath(binary).encode()] + arguments, env=env, cwd=root,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            display.processes.append(process)
            display.window(TITLE)
            display.count(TITLE, 2)  # the box bears the window's title
            display.key("Return")
            # The invitation to import would leave the window open.
            check(wait_exit(process, 5) == 0, "exit status not 0")
            check(at_the_root() == before, "something was written at the root")
            check(os.listdir(root.encode()) == [b"cible\xef\xbf\xbd"],
                  "something was written beside the argument: %r" % os.listdir(root.encode()))
            check(os.listdir(lookalike) == [], "the folder the argument's text names was used")


def centred_under_window_manager(binary):
    with workspace() as local, Display() as display:
        display.window_manager()
        display.start([binary], LOCALAPPDATA=local)
        main = display.window(TITLE)
        display.count(TITLE, 2, timeout=8)  # the frame is long known by the invitation
        x, y, width, height = display.frame_geometry(main)
        # Xvfb's screen is 1280 x 800 and Openbox keeps no room for panels.
        off = (abs(2 * x + width - 1280), abs(2 * y + height - 800))
        check(max(off) <= 2, "framed window at %d,%d (%dx%d), not centred" % (x, y, width, height))


def without_display(binary):
    """From a terminal without a graphical session: a French message and a failure status, not
    Qt's abort."""
    with workspace() as local:
        base = {name: value for name, value in os.environ.items()
                if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        base["LOCALAPPDATA"] = local
        for case, extra in (("no display", {}), ("a display that is not there",
                                                 {"DISPLAY": ":93"})):
            ended = subprocess.run([binary], env=dict(base, **extra), capture_output=True,
                                   timeout=20, stdin=subprocess.DEVNULL)
            message = ended.stderr.decode("utf-8", "replace")
            check(ended.returncode == 1, "%s: exit status %d" % (case, ended.returncode))
            check("besoin d'une session graphique" in message.splitlines()[0],
                  "%s: the tool said %r" % (case, message))
            check(not os.listdir(local), "%s: the target folder was made" % case)

run([configuration_present, invitation, no_target_folder, centred_under_window_manager,
     without_display])
