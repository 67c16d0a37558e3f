"""The road by keyboard alone, on the real binary under a window manager, from the invitation
to the file imported; and what the Orca screen reader speaks on it: after a search, the control
the keyboard goes to with what was found; in the detail window, whether each option is the
file's setting."""

import codecs
import os
import re
import select
import shutil
import subprocess
import threading
import tty

from harness import (DETAILS_TITLE, DIALOG_TITLE, SUCCESS_TITLE, Accessibility, Display, Failure,
                     Skip, check, plant, poll, run, wait_exit, wait_for, workspace)

TREE = "Paramètres de la configuration"
FIRST_GROUP, FIRST_OPTION, LAST_OPTION = "Dimensions", "48 x 30", "1/50 cases"


def own_home(display, root):
    """Folders of the test's own for every program on the display: nothing of the machine's
    settings is read, and nothing is written there (the file dialog keeps its history)."""
    home = os.path.join(root, "home")
    os.mkdir(home)
    display.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"),
                       XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                       GSETTINGS_BACKEND="memory")


def started(display, binary, root, **env):
    """The tool under Openbox with an empty per-user folder, the box that invites to import
    dismissed with Return; the process and the per-user folder."""
    display.window_manager()
    local = os.path.join(root, "local")
    os.mkdir(local)
    process, _ = display.start_invited([binary], local, **env)
    return process, local


def focus_on(accessibility, process, name, when):
    if not poll(lambda: accessibility.focused(process) == name, 5):
        raise Failure("%s the focus is on %r, not on %r"
                      % (when, accessibility.focused(process), name))


def tab_to(display, accessibility, process, name):
    """Presses Tab until the control with this accessible name has the focus."""
    path = [wait_for(lambda: accessibility.focused(process), 5, "no control has the focus")]
    while path[-1] != name:
        check(len(path) <= 10, "Tab went through %s, never to %r" % (path, name))
        display.key("Tab")

        def moved():
            now = accessibility.focused(process)
            return now if now not in (None, path[-1]) else None

        path.append(wait_for(moved, 3, "Tab left the focus on %r" % path[-1]))


def current(accessibility, tree):
    """The tree's current item: its name, and its top and bottom on the screen; an empty name
    without one."""
    try:
        for item in tree:
            if item.getState().contains(accessibility.pyatspi.STATE_FOCUSED):
                extents = item.queryComponent().getExtents(accessibility.pyatspi.DESKTOP_COORDS)
                return item.name, extents.y, extents.y + extents.height
    except Exception:  # an item that went away
        pass
    return "", 0, 0


def move_to(display, accessibility, tree, key, words):
    """Presses the key, if any, and waits until the tree's current item begins with the
    words."""
    if key:
        display.key(key)
    if not poll(lambda: current(accessibility, tree)[0].startswith(words), 3):
        raise Failure("%s: the current item is %r, not %r"
                      % (key or "at the opening", current(accessibility, tree)[0], words))


def road_by_keyboard(binary, accessibility):
    with workspace() as root, Display() as display:
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        own_home(display, root)
        process, local = started(display, binary, root)
        tab_to(display, accessibility, process, "Sélectionner")
        display.key("Return")
        dialog = display.window(DIALOG_TITLE)
        wait_for(lambda: display.xdotool("getwindowfocus") == dialog, 5, "the dialog took no keys")
        display.type(source)
        display.key("Return")
        if not display.gone(DIALOG_TITLE, timeout=1):
            display.key("Return")  # the first Return took the completer's proposal
        check(display.gone(DIALOG_TITLE), "the dialog stayed open")
        # The dialog is another process's: the window takes the file a moment after it closes.
        wait_for(lambda: accessibility.enabled(process, "Détails", timeout=1), 5,
                 "the file chosen was not taken")

        tab_to(display, accessibility, process, "Détails")
        display.key("Return")
        display.window(DETAILS_TITLE)
        focus_on(accessibility, process, TREE, "in the detail window")
        tree = accessibility.find(process, TREE, 3)
        box = tree.queryComponent().getExtents(accessibility.pyatspi.DESKTOP_COORDS)
        move_to(display, accessibility, tree, None, FIRST_GROUP)
        move_to(display, accessibility, tree, "Down", FIRST_OPTION + ",")
        # Page Down goes on to the groups below the tree's edge, and scrolls them into view.
        for _ in range(6):
            before = current(accessibility, tree)[0]
            if before.startswith(LAST_OPTION + ","):
                break
            display.key("Next")
            check(poll(lambda: current(accessibility, tree)[0] != before, 3),
                  "Page Down stayed on %r" % before)
        name, top, bottom = current(accessibility, tree)
        check(name.startswith(LAST_OPTION + ","), "Page Down ended on %r" % name)
        check(box.y <= top and bottom <= box.y + box.height,
              "the last option, at %d..%d, is out of the tree's view %d..%d"
              % (top, bottom, box.y, box.y + box.height))

        display.key("Escape")
        check(display.gone(DETAILS_TITLE), "Escape left the detail window open")
        focus_on(accessibility, process, "Détails", "after the detail window,")
        tab_to(display, accessibility, process, "Importer")
        display.key("Return")
        display.window(SUCCESS_TITLE)
        display.key("Return")
        check(wait_exit(process, 5) == 0, "exit status not 0")
        with open(source, "rb") as original, \
                open(os.path.join(local, "Morvane", "Kivo3", "Kivo3.ini"), "rb") as imported:
            check(imported.read() == original.read(), "the file imported differs from its source")


# An utterance in Orca's debug log; the voice's settings follow it.
SPEECH = re.compile(r"^[\d:.]+ - SPEECH OUTPUT: '(.*?)'(?: voice=\w+)? ?\{", re.M | re.S)
MODULES = "/usr/lib/speech-dispatcher-modules"


class ScreenReader:
    """Orca on a display, with a speech-dispatcher of its own that speaks into a null sound
    device; what Orca speaks is read from its debug log. Orca writes the log to a terminal:
    Python keeps what it writes to a file until 8 KiB are there, to a terminal it writes each
    line at once. Orca runs in a process namespace of its own: it refuses to start while any
    other Orca of the same user runs, and what it starts ends with it."""

    def __init__(self, display, root):
        self.display = display
        self.folder = os.path.join(root, "orca")
        self.processes = []
        self.said = []
        self.stopped = False
        self.master = self.terminal = self.reader = None

    def __enter__(self):
        missing = [name for name in ("orca", "speech-dispatcher", "unshare")
                   if not shutil.which(name)]
        if not os.path.exists(os.path.join(MODULES, "sd_dummy")):
            missing.append("speech-dispatcher's dummy module")
        if missing:
            raise Skip("Orca cannot be run: %s missing" % ", ".join(missing))
        if subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "true"],
                          capture_output=True).returncode != 0:
            raise Skip("Orca cannot be run: no process namespace can be made here")
        try:
            self.start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def start(self):
        os.mkdir(self.folder)
        with open(os.path.join(self.folder, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\n")
        with open(os.path.join(self.folder, "speechd.conf"), "w") as f:
            f.write('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n'
                    'AudioOutputMethod "alsa"\n')
        socket = os.path.join(self.folder, "speechd.sock")
        # Orca's words in English, as its messages are matched here; no server of the
        # machine's is reached or started.
        env = dict(self.display.env, SPEECHD_ADDRESS="unix_socket:" + socket,
                   SPEECHD_CMD="/bin/false", LC_ALL="C.UTF-8")
        self.spawn(["speech-dispatcher", "--run-single", "--timeout", "0",
                    "--config-dir", self.folder, "--communication-method", "unix_socket",
                    "--socket-path", socket, "--log-dir", self.folder,
                    "--pid-file", os.path.join(self.folder, "speechd.pid")],
                   dict(env, HOME=self.folder))
        wait_for(lambda: os.path.exists(socket), 10, "speech-dispatcher did not start")
        self.master, self.terminal = os.openpty()
        tty.setraw(self.terminal)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.spawn(["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
                    "orca", "--debug", "--debug-file=" + os.ttyname(self.terminal)], env)
        self.utterance(0, "Screen reader on.", 30)

    def spawn(self, argv, env):
        self.processes.append(subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))

    def read(self):
        decoder = codecs.getincrementaldecoder("utf-8")("replace")
        pending = ""
        while not self.stopped:
            if not select.select([self.master], [], [], 0.1)[0]:
                continue
            try:
                pending += decoder.decode(os.read(self.master, 1 << 16))
            except OSError:
                return
            end = 0
            for match in SPEECH.finditer(pending):
                self.said.append(match.group(1))
                end = match.end()
            # Only the line being written, or an utterance not yet ended, can still match.
            start = pending.rfind("SPEECH OUTPUT: '", end)
            line = pending.rfind("\n", end, start if start >= 0 else None) + 1
            pending = pending[max(end, line):]

    def utterance(self, since, begins, timeout=10):
        """The index of the first utterance, from the number since of them, that begins with
        these words."""
        found = poll(lambda: [i for i in range(since, len(self.said))
                              if self.said[i].startswith(begins)], timeout)
        check(found, "Orca said nothing that begins with %r within %ss, but %s"
              % (begins, timeout, self.said[since:]))
        return found[0]

    def __exit__(self, *exc):
        # Orca's namespace ends with Orca, Orca with unshare.
        for p in reversed(self.processes):
            p.kill()
            p.wait()
        self.stopped = True
        if self.reader:
            self.reader.join()
        for fd in (self.master, self.terminal):
            if fd is not None:
                os.close(fd)


def spoken_on_the_road(binary, accessibility):
    tool = os.environ.get("KIVO3_E2E_TOOL")
    check(tool and os.path.exists(tool), "KIVO3_E2E_TOOL names no tool over planted drives")
    with workspace() as root, Display() as display:
        drive = os.path.join(root, "C")
        found = os.path.join(drive, "Jeux", "Kivo3") + "/"
        plant(found + "Kivo3.ini", "[Paramètres]\r\nDimensions=2\r\n")
        own_home(display, root)
        with ScreenReader(display, root) as orca:
            process, _ = started(display, tool, root, KIVO3_E2E_DRIVES="C=" + drive)
            focus_on(accessibility, process, "Rechercher", "after the invitation")
            since = len(orca.said)
            display.key("Return")
            # The control, then what was found.
            at = orca.utterance(since, "Configuration Kivo 3 trouvée")
            check(orca.said[at - 1:at + 1] == ["Importer push button.",
                                               "Configuration Kivo 3 trouvée dans " + found],
                  "after the search Orca said %s" % orca.said[since:at + 1])

            tab_to(display, accessibility, process, "Détails")
            display.key("Return")
            display.window(DETAILS_TITLE)
            focus_on(accessibility, process, TREE, "in the detail window")
            for option, words in (("48 x 30", "non retenu"), ("64 x 40", "non retenu"),
                                  ("80 x 50", "réglage du fichier")):
                since = len(orca.said)
                display.key("Down")
                said = orca.said[orca.utterance(since, option)]
                check(said == "%s, %s." % (option, words), "Orca said %r" % said)


with Accessibility() as bus:
    run([road_by_keyboard, spoken_on_the_road], bus)
