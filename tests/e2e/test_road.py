"""The whole road by the keyboard alone, under a window manager (Openbox), with the Orca screen
reader logging what it speaks: "Rechercher" finds a planted configuration and hands the
keyboard to "Importer", Orca says what was found, the detail window takes the arrows and Orca
tells the file's options from the others, Escape closes it, and Return on "Importer" imports."""

import os

from harness import (SUCCESS_TITLE, Accessibility, Display, check, plant, poll, run,
                     wait_exit, wait_for, workspace)

SETTINGS = "[Paramètres]\r\nDimensions=2\r\n"  # "80 x 50"


class Orca:
    """Orca on the display and the accessibility bus, with preferences of its own, logging what
    it speaks."""

    def __init__(self, display, root):
        self.log = os.path.join(root, "orca.log")
        home = os.path.join(root, "orca-home")
        os.makedirs(home)
        self.process = display.start(
            ["orca", "--debug", "--debug-file=" + self.log, "--user-prefs=" + home],
            HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home,
            XDG_RUNTIME_DIR=home)
        wait_for(lambda: "SPEECH OUTPUT" in self.text(), 30, "Orca did not start speaking")

    def text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def spoken(self, since=0):
        """What Orca spoke since that point of its log, one utterance a line."""
        return [line.split("SPEECH OUTPUT: ", 1)[1].strip()
                for line in self.text()[since:].splitlines() if "SPEECH OUTPUT: " in line]

    def said(self, fragment, since, timeout=10):
        """Whether Orca spoke the fragment since that point of its log, within the timeout."""
        return poll(lambda: any(fragment in s for s in self.spoken(since)), timeout) is not None


def keyboard_road(binary, accessibility):
    with workspace() as root, Display() as display:
        display.window_manager()
        drive = os.path.join(root, "disque")
        found = os.path.join(drive, "Jeux", "Kivo3") + "/"
        plant(found + "Kivo3.ini", SETTINGS)
        local = os.path.join(root, "local")
        orca = Orca(display, root)
        process, main = display.start_invited([binary], local, KIVO3_E2E_DRIVES="C=" + drive)
        wait_for(lambda: accessibility.focused(process) == "Rechercher", 5,
                 "the keyboard is on %r, not on Rechercher" % accessibility.focused(process))

        # Return presses the focused button; the keyboard then goes to the next step, and Orca
        # says what was found.
        mark = len(orca.text())
        display.key("Return")
        wait_for(lambda: accessibility.focused(process) == "Importer", 10,
                 "after the search the keyboard is on %r" % accessibility.focused(process))
        check(orca.said("trouvée dans " + found, mark),
              "Orca did not say what was found: %s" % orca.spoken(mark)[-5:])

        # Détails by the keyboard: the tree has the keys, and Orca tells the options apart.
        display.key("Tab")
        wait_for(lambda: accessibility.focused(process) == "Détails", 5, "Tab missed Détails")
        mark = len(orca.text())
        display.key("Return")
        wait_for(lambda: accessibility.focused(process) == "Paramètres de la configuration", 5,
                 "the detail window's tree has no keyboard: %r" % accessibility.focused(process))
        for _ in range(3):
            display.key("Down")  # to "80 x 50", the file's
        display.key("Up")
        check(orca.said("80 x 50, réglage du fichier", mark),
              "Orca did not say the file's option: %s" % orca.spoken(mark)[-8:])
        check(orca.said("64 x 40, non retenu", mark),
              "Orca did not say another option: %s" % orca.spoken(mark)[-8:])
        check(not any("expanded" in s.lower() and "x" in s for s in orca.spoken(mark)
                      if "Dimensions" not in s),
              "Orca said an option is expanded: %s" % orca.spoken(mark))
        display.key("Escape")
        wait_for(lambda: accessibility.focused(process) == "Détails", 5,
                 "Escape did not close the detail window")

        # Back to Importer, and Return imports.
        display.key("shift+Tab")
        wait_for(lambda: accessibility.focused(process) == "Importer", 5, "Shift+Tab missed")
        display.key("Return")
        display.window(SUCCESS_TITLE)
        display.key("Return")
        check(wait_exit(process, 5) == 0, "exit status not 0")
        with open(os.path.join(local, "Morvane", "Kivo3", "Kivo3.ini"), encoding="cp1252") as f:
            check(f.read() == SETTINGS, "the imported file differs")


def search_finding_nothing(binary, accessibility):
    with workspace() as root, Display() as display:
        display.window_manager()
        empty = os.path.join(root, "vide")
        os.makedirs(empty)
        orca = Orca(display, root)
        process, main = display.start_invited([binary], os.path.join(root, "local"),
                                              KIVO3_E2E_DRIVES="C=" + empty)
        mark = len(orca.text())
        display.key("Return")
        check(poll(lambda: orca.said("Aucune autre configuration Kivo 3 trouvée", mark, 1), 10),
              "Orca did not say that nothing was found: %s" % orca.spoken(mark)[-5:])
        check(accessibility.focused(process) == "Rechercher",
              "the keyboard is on %r" % accessibility.focused(process))
        check(display.windows_of(process) == [main], "a box opened")


with Accessibility() as bus:
    run([keyboard_road, search_finding_nothing], bus)
