"""The main road on the real binary: select a "Kivo3.ini" in the open-file dialog, import it in
each mode, read the summary, and check the files and the exit status."""

import os
import time

from harness import Display, check, run, wait_exit, workspace

TITLE = "Import de configuration Kivo 3"
DIALOG = "Sélectionnez un fichier Kivo3.ini"
SELECTIONNER = (771 + 72, 124 + 21)
DEPLACER = (621 + 20, 220 + 42)
IMPORTER = (724 + 96, 226 + 25)
NEUTRAL = (300, 30)
CONTENTS = "[Paramètres]\r\nDimensions=3\r\n"


def import_in_mode(binary, move):
    with workspace() as root, Display() as display:
        local = os.path.join(root, "local")
        source = os.path.join(root, "ancien jeu", "Kivo3.ini")
        os.makedirs(os.path.dirname(source))
        with open(source, "w", encoding="cp1252", newline="") as f:
            f.write(CONTENTS)
        process = display.start([binary], LOCALAPPDATA=local)
        main = display.window(TITLE)
        display.count(TITLE, 2)  # the invitation
        display.key("Return")
        time.sleep(0.3)

        display.click(main, *SELECTIONNER)
        display.window(DIALOG)
        time.sleep(0.3)
        display.type(source)
        display.key("Return")
        check(display.gone(DIALOG), "the dialog stayed open")
        # Without a window manager the name completer's popup outlives the dialog and would
        # take the next click: a click on a label closes it.
        display.click(main, *NEUTRAL)
        time.sleep(0.3)

        if move:
            display.click(main, *DEPLACER)
            time.sleep(0.2)
        display.click(main, *IMPORTER)
        display.window("L'import a réussi !")
        display.key("Return")
        check(wait_exit(process, 5) == 0, "exit status not 0")

        target = os.path.join(local, "Morvane", "Kivo3", "Kivo3.ini")
        with open(target, encoding="cp1252", newline="") as f:
            check(f.read() == CONTENTS, "the target does not hold the source's contents")
        check(os.path.exists(source) != move, "the source file is %s" %
              ("still there" if move else "gone"))


def copy(binary):
    import_in_mode(binary, move=False)


def move(binary):
    import_in_mode(binary, move=True)


run([copy, move])
