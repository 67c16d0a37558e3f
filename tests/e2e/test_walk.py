"""A walk of several seconds on the real binary, over planted drives: meanwhile the window takes
no input, answers the window manager's ping and the accessibility tree, shows the folders the
walk enters, and a close request ends the tool at once."""

import contextlib
import os
import shutil
import tempfile

from harness import (DETAILS, DETAILS_TITLE, IMPORTER, RECHERCHER, Accessibility, Display, busy,
                     check, plant, run, wait_exit, wait_for, wait_walking, workspace)

SOURCE_FIELD = "Dossier source :"
# Every drive of the walk but the last is the same planted tree: a tree of that size takes
# seconds to remove from this disk. A warm walk enters about 85,000 folders a second here: the
# eight make a walk of about 6 s.
TREE_DRIVES = "CDEFGHIJ"
FOLDERS, SUBFOLDERS = 240, 250
FOUND_DRIVE = "K"  # the file lies on the last drive, so the walk ends by finding it


class PlantedDrives:
    def __init__(self, root):
        self.root = root
        tree = os.path.join(root, "arbre")
        os.mkdir(tree)
        for i in range(FOLDERS):
            folder = os.path.join(tree, "%03d" % i)
            os.mkdir(folder)
            for j in range(SUBFOLDERS):
                os.mkdir(os.path.join(folder, "%03d" % j))
        self.found_drive = os.path.join(root, FOUND_DRIVE)
        self.found = os.path.join(root, FOUND_DRIVE, "Jeux", "Kivo3") + "/"
        plant(self.found + "Kivo3.ini")
        self.variable = ";".join(["%s=%s" % (letter, tree) for letter in TREE_DRIVES]
                                 + ["%s=%s" % (FOUND_DRIVE, os.path.join(root, FOUND_DRIVE))])


@contextlib.contextmanager
def planted_drives():
    root = tempfile.mkdtemp(prefix="kivo3-e2e-drives-", dir="/var/tmp")
    try:
        yield PlantedDrives(root)
    finally:
        shutil.rmtree(root)


def searching(display, binary, drives, local):
    """The tool started, its "Rechercher" clicked, and its walk under way."""
    process, main = display.start_invited([binary], local, KIVO3_E2E_DRIVES=drives.variable)
    display.click(main, *RECHERCHER)
    wait_walking(process)
    return process, main


def target(local):
    return os.path.join(local, "Morvane", "Kivo3", "Kivo3.ini")


def click_during_walk(binary, drives, accessibility):
    with workspace() as local, Display() as display:
        process, main = searching(display, binary, drives, local)
        display.click(main, *IMPORTER)
        display.click(main, *RECHERCHER)
        display.click(main, *RECHERCHER)
        check(busy(process), "the walk ended before the clicks: plant more folders")

        wait_for(lambda: accessibility.enabled(process, "Importer", timeout=1), 20,
                 "the walk did not end by enabling Importer")
        text = accessibility.text(process, SOURCE_FIELD)
        check(text == drives.found, "the source field shows %r" % text)
        # Answered, the ping shows that every click sent before it has been read.
        check(display.ping(main, 2) is not None, "no answer to the ping after the walk")
        check(display.windows_of(process) == [main], "a box appeared after the clicks")
        check(not os.path.exists(target(local)), "a click made during the walk imported")
        check(process.poll() is None, "the tool ended")


def ping_during_walk(binary, drives, accessibility):
    with workspace() as local, Display() as display:
        process, main = searching(display, binary, drives, local)
        answer = display.ping(main, 1)
        check(answer is not None, "no answer to _NET_WM_PING within 1 s during the walk")
        text = accessibility.text(process, SOURCE_FIELD, timeout=3)
        check(text is not None, "the accessibility tree did not answer during the walk")
        check(busy(process), "the walk ended before the checks: plant more folders")


def folders_shown(binary, drives, accessibility):
    with workspace() as local, Display() as display:
        process, main = searching(display, binary, drives, local)
        first = accessibility.text(process, SOURCE_FIELD, timeout=3)
        check(first and first.startswith(drives.root),
              "the source field shows %r during the walk" % first)

        def another():
            text = accessibility.text(process, SOURCE_FIELD)
            return text if text not in (first, None) else None

        second = wait_for(another, 3, "the source field kept showing %r" % first)
        check(second.startswith(drives.root), "the source field shows %r" % second)
        check(busy(process), "the walk ended before the checks: plant more folders")


def close_during_walk(binary, drives, accessibility):
    with workspace() as local, Display() as display:
        process, main = searching(display, binary, drives, local)
        display.send_protocol(main, "WM_DELETE_WINDOW")
        check(wait_exit(process, 1) == 0, "exit status not 0")
        check(not os.path.exists(target(local)), "the closed tool imported")


def walk_without_thread(binary, drives, accessibility):
    """With no thread to be had, the walk runs on the window's thread, the window frozen: the
    clicks made meanwhile are discarded once it ends, it finds the file, and the window then
    takes clicks and closes. The detail window draws too: Qt's drawing would hand large fills to
    threads that could not start, and wait for them for ever."""
    library = os.environ.get("KIVO3_SHIM")
    check(library and os.path.exists(library), "KIVO3_SHIM names no library")
    with workspace() as local, Display() as display:
        flag = os.path.join(local, "refuse-threads")
        process, main = display.start_invited(
            [binary], local, KIVO3_E2E_DRIVES=drives.variable,
            LD_PRELOAD=library, KIVO3_SHIM_REFUSE_THREADS=flag)
        open(flag, "w").close()
        display.click(main, *RECHERCHER)
        wait_walking(process)
        display.click(main, *IMPORTER)
        display.click(main, *RECHERCHER)
        check(busy(process), "the walk ended before the clicks: plant more folders")
        wait_for(lambda: accessibility.enabled(process, "Importer", timeout=1), 30,
                 "the search did not end without a thread of its own")
        # Answered, the ping shows that every click sent before it has been read.
        check(display.ping(main, 2) is not None, "no answer to the ping after the walk")
        check(display.windows_of(process) == [main], "a box appeared after the clicks")
        check(not os.path.exists(target(local)), "a click made during the frozen walk imported")
        check(not busy(process), "a click made during the frozen walk started another")
        text = accessibility.text(process, SOURCE_FIELD)
        check(text == drives.found, "the source field shows %r" % text)
        display.click(main, *DETAILS)
        details = display.window(DETAILS_TITLE)
        check(display.ping(main, 2) is not None, "no answer to the ping over the detail window")
        display.send_protocol(details, "WM_DELETE_WINDOW")
        check(display.gone(DETAILS_TITLE), "the detail window did not close")
        display.send_protocol(main, "WM_DELETE_WINDOW")
        check(wait_exit(process, 2) == 0, "exit status not 0")


def folders_differing_by_case(binary, drives, accessibility):
    """Two folders whose names differ only by letter case are two: successive searches find
    both, in the order the file system lists them."""
    with workspace() as root, Display() as display:
        disk = os.path.join(root, "C")
        expected = {os.path.join(disk, "a", name) + "/" for name in ("Jeu", "jeu")}
        for folder in expected:
            plant(folder + "Kivo3.ini")
        process, main = display.start_invited([binary], os.path.join(root, "local"),
                                              KIVO3_E2E_DRIVES="C=" + disk)
        found = set()
        for _ in expected:
            display.click(main, *RECHERCHER)
            # The click clears the field; the walk starts on the next tick.
            wait_for(lambda: not accessibility.enabled(process, "Importer", timeout=1), 5,
                     "Importer stayed enabled after the click")
            wait_for(lambda: accessibility.enabled(process, "Importer", timeout=1), 10,
                     "the search found nothing after %s" % sorted(found))
            found.add(accessibility.text(process, SOURCE_FIELD))
        check(found == expected, "the searches found %s" % sorted(found))


with planted_drives() as planted, Accessibility() as bus:
    run([click_during_walk, ping_during_walk, folders_shown, close_during_walk,
         walk_without_thread, folders_differing_by_case], planted, bus)
