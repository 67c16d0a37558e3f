"""The main road on the real binary: select a "Kivo3.ini" in the open-file dialog, import it in
each mode, read the summary, and check the files and the exit status."""

import os
import time

from harness import (CONTENTS, DEPLACER, IMPORTER, SUCCESS_TITLE, TITLE, Display, check, plant,
                     run, wait_exit, wait_for, workspace)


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


def shim_of(binary):
    """The tests' preloaded library (tests/kivo3-shim.cpp), built beside the binary."""
    shim = os.environ.get("KIVO3_SHIM") or os.path.join(os.path.dirname(binary), "tests",
                                                         "libkivo3-shim.so")
    check(os.path.exists(shim), "no %s: build the tests first" % shim)
    return shim


def written_during_copy(binary):
    """A configuration written into the target while the copy runs stays, whatever the mode:
    the tool shows the start-up's box, ends, and keeps the source."""
    for move in (False, True):
        with workspace() as root, Display() as display:
            local = os.path.join(root, "local")
            source = os.path.join(root, "ancien jeu", "Kivo3.ini")
            plant(source)
            target = os.path.join(local, "Morvane", "Kivo3", "Kivo3.ini")
            # The configuration appears when the copy flushes its file, after every check.
            process, main = display.start_selected(
                [binary], local, source, LD_PRELOAD=shim_of(binary),
                KIVO3_SHIM_WRITE_ON_FSYNC=target)
            if move:
                display.click(main, *DEPLACER)
                time.sleep(0.2)
            display.click(main, *IMPORTER)
            display.count(TITLE, 2)  # the start-up's box bears the window's title
            check(display.gone(SUCCESS_TITLE, timeout=0.1), "the import said it succeeded")
            display.key("Return")
            check(wait_exit(process, 5) == 0, "exit status not 0")
            with open(target, encoding="utf-8") as f:
                check(f.read() == "[Paramètres]\nDimensions=4\n",
                      "the configuration written meanwhile was replaced")
            with open(source, encoding="cp1252", newline="") as f:
                check(f.read() == CONTENTS, "the source is gone or changed")
            check(os.listdir(os.path.dirname(target)) == ["Kivo3.ini"],
                  "the copy left something: %r" % os.listdir(os.path.dirname(target)))


def closed_during_copy(binary):
    """A close while the copy waits on its source ends the tool at once. Where the source never
    answers, the target folder is left as it was: no configuration, no temporary file. Where it
    is only slow, the copy may finish meanwhile, but no box comes after the close."""
    for waiting, left in (("KIVO3_SHIM_HANG_READ", ([],)),
                          ("KIVO3_SHIM_SLOW_READ", ([], ["Kivo3.ini"]))):
        with workspace() as root, Display() as display:
            local = os.path.join(root, "local")
            source = os.path.join(root, "ancien jeu", "Kivo3.ini")
            plant(source)
            folder = os.path.join(local, "Morvane", "Kivo3")
            process, main = display.start_selected(
                [binary], local, source, LD_PRELOAD=shim_of(binary), **{waiting: source})
            display.click(main, *IMPORTER)
            wait_for(lambda: os.listdir(folder), 5, "the copy made no temporary file")
            display.send_protocol(main, "WM_DELETE_WINDOW")
            check(wait_exit(process, 1) == 0, "%s: the tool did not end at once with status 0"
                  % waiting)
            check(os.listdir(folder) in left, "%s: the closed copy left %r"
                  % (waiting, os.listdir(folder)))
            check(os.path.exists(source), "the source is gone")


run([copy, move, written_during_copy, closed_during_copy])
