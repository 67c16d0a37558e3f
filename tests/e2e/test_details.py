"""The detail window on the real binary: "Détails" opens it over the main window once a source
is accepted, Escape leaves it open, and closing it from its title bar returns to the main
window."""

import os
import time

from Xlib import X, display as xdisplay, protocol

from harness import Display, check, run, wait_exit, workspace

TITLE = "Import de configuration Kivo 3"
DETAILS_TITLE = "Détail de la configuration trouvée"
SELECTIONNER = (771 + 72, 124 + 21)
DETAILS = (472 + 33, 245 + 11)
NEUTRAL = (300, 30)


def close_from_title_bar(display, window):
    """What the close box of a window manager sends: WM_DELETE_WINDOW."""
    x = xdisplay.Display(display.env["DISPLAY"])
    target = x.create_resource_object("window", int(window))
    protocols = x.intern_atom("WM_PROTOCOLS")
    delete = x.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    target.send_event(event, event_mask=X.NoEventMask)
    x.flush()
    x.close()


def details(binary):
    with workspace() as root, Display() as display:
        source = os.path.join(root, "ancien", "Kivo3.ini")
        os.makedirs(os.path.dirname(source))
        with open(source, "w", encoding="cp1252", newline="") as f:
            f.write("[Paramètres]\r\nDimensions=2\r\n")
        process = display.start([binary], LOCALAPPDATA=os.path.join(root, "local"))
        main = display.window(TITLE)
        display.count(TITLE, 2)  # the invitation
        display.key("Return")
        time.sleep(0.3)
        display.click(main, *SELECTIONNER)
        display.window("Sélectionnez un fichier Kivo3.ini")
        time.sleep(0.3)
        display.type(source)
        display.key("Return")
        time.sleep(0.3)
        display.click(main, *NEUTRAL)  # closes the completer's popup (no window manager)
        time.sleep(0.3)

        display.click(main, *DETAILS)
        window = display.window(DETAILS_TITLE)
        _, _, width, height = display.geometry(window)
        check((width, height) == (737, 461), "detail window of %dx%d" % (width, height))
        display.key("Escape")
        time.sleep(0.5)
        check(not display.gone(DETAILS_TITLE, timeout=0.5), "Escape closed the detail window")

        close_from_title_bar(display, window)
        check(display.gone(DETAILS_TITLE), "the detail window did not close")
        # Back in the main window: it takes input again, a second press opens a new window.
        display.click(main, *DETAILS)
        display.window(DETAILS_TITLE)
        check(process.poll() is None, "the tool ended")
        process.terminate()
        wait_exit(process, 5)


run([details])
