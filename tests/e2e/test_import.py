"""The main road on the real binary: select a "Kivo3.ini" in the open-file dialog, import it in
each mode, read the summary, and check the files and the exit status."""

import os
import time

from harness import (CONTENTS, DEPLACER, IMPORTER, SUCCESS_TITLE, Display, check, plant, run,
                     wait_exit, workspace)


def import_in_mode(binary, move):
    with workspace() as root, Display() as display:
        local = os.path.join(root, "local")
        source = os.path.join(root, "ancien jeu", "Kivo3.ini")
        plant(source)
        process, main = display.start_selected([binary], local, source)

        if move:
            display.click(main, *DEPLACER)
            time.sleep(0.2)
        display.click(main, *IMPORTER)
        display.window(SUCCESS_TITLE)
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
