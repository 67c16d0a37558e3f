"""Where the tool's other windows open, on the real binary under a window manager: the box that
invites to import, the box "Ouverture impossible", the open-file dialog and the detail window
are each centred frame over frame on the main window, wherever the main window and the pointer
are. Under Openbox, and under KWin where kwin_x11 is installed: KWin says how thick a frame is
at a moment of its own, sometimes after the window is shown and active."""

import os
import shutil

from harness import (DETAILS, DETAILS_TITLE, DIALOG_TITLE, NO_APPLICATION_TITLE, SELECTIONNER,
                     VOIR, Display, Skip, check_centred, plant, run, wait_exit, wait_for,
                     workspace)

# Where the main window's frame is moved (None: where it opened), and where the pointer waits
# as each window opens (None: on the button pressed).
OPENINGS = (((40, 120), (5, 5)), (None, None), ((320, 360), (1274, 794)))
WINDOWS = ((VOIR, NO_APPLICATION_TITLE, "Return", "box"),
           (SELECTIONNER, DIALOG_TITLE, "Escape", "open-file dialog"),
           (DETAILS, DETAILS_TITLE, "Escape", "detail window"))


def centred_frame_over_frame(binary, manager):
    with workspace() as root, Display() as display:
        display.window_manager(manager)
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        process, main, box = display.start_without_opener(binary, root)
        check_centred(display, main, box, "invitation")
        display.key("Return")
        wait_for(lambda: display.windows_of(process) == [main], 5, "the invitation stayed open")
        display.select_file(process, main, source)

        home = display.frame_geometry(main)[:2]
        for place, pointer in OPENINGS:
            display.move_frame(main, *(place or home))
            for button, title, close, name in WINDOWS:
                display.open_look_close(
                    main, button, title, close, name, pointer,
                    lambda window, name=name: check_centred(display, main, window, name))
        process.terminate()
        wait_exit(process, 5)


def under_openbox(binary):
    centred_frame_over_frame(binary, "openbox")


def under_kwin(binary):
    if not shutil.which("kwin_x11"):
        raise Skip("kwin_x11 is not installed (Debian's kwin-x11 and kwin-style-breeze)")
    centred_frame_over_frame(binary, "kwin_x11")


run([under_openbox, under_kwin])
