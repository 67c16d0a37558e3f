"""The detail window on the real binary: "Détails" opens it over the main window once a source
is accepted, and Escape or its title bar's close box close it and return to the main window.
Under a window manager that draws title bars (Openbox), the × it draws closes every window."""

import os
import re

from harness import (DETAILS, DETAILS_TITLE, DIALOG_TITLE, NO_APPLICATION_TITLE, SELECTIONNER,
                     TITLE, VOIR, Display, check, plant, run, wait_exit, wait_for, workspace)


def details(binary):
    with workspace() as root, Display() as display:
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        process, main = display.start_selected([binary], os.path.join(root, "local"), source)

        display.click(main, *DETAILS)
        window = display.window(DETAILS_TITLE)
        _, _, width, height = display.geometry(window)
        check((width, height) == (737, 461), "detail window of %dx%d" % (width, height))
        display.key("Escape")
        check(display.gone(DETAILS_TITLE), "Escape did not close the detail window")

        # What the close box of a window manager sends.
        display.click(main, *DETAILS)
        window = display.window(DETAILS_TITLE)
        display.send_protocol(window, "WM_DELETE_WINDOW")
        check(display.gone(DETAILS_TITLE), "the detail window did not close")
        # Back in the main window: it takes input again, a second press opens a new window.
        display.click(main, *DETAILS)
        display.window(DETAILS_TITLE)
        check(process.poll() is None, "the tool ended")
        process.terminate()
        wait_exit(process, 5)


def every_window_closed_by_its_cross(binary):
    with workspace() as root, Display() as display:
        display.window_manager()
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        process, main, box = display.start_without_opener(binary, root)

        def close(window, title):
            """A click on the × at the right end of the title bar Openbox draws."""
            left, top, width, _ = display.frame_geometry(window)
            _, client_top, _, _ = display.geometry(window)
            display.xdotool("mousemove", str(left + width - 12), str((top + client_top) // 2),
                            "click", "1")
            wait_for(lambda: window not in display.xdotool(
                "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)).split(), 5,
                "the × of %r did not close it" % title)

        close(box, TITLE)
        for button, title in ((SELECTIONNER, DIALOG_TITLE), (DETAILS, DETAILS_TITLE),
                              (VOIR, NO_APPLICATION_TITLE)):
            if title == DETAILS_TITLE:
                display.select_file(process, main, source)
            display.click(main, *button)
            close(display.window(title), title)
            if title == DIALOG_TITLE:
                display.wait_dialog_over(main)
            check(process.poll() is None, "the tool ended")
        close(main, TITLE)
        check(wait_exit(process, 5) == 0, "exit status not 0")


run([details, every_window_closed_by_its_cross])
