"""The detail window on the real binary: "Détails" opens it over the main window once a source
is accepted, and Escape or its title bar's close box close it and return to the main window."""

import os

from harness import DETAILS, DETAILS_TITLE, Display, check, plant, run, wait_exit, workspace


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


run([details])
