"""The road for a keyboard or screen-reader user, on the real binary under a window manager:
the keyboard stays with the main window after a path is typed into the open-file dialog, the
detail window tells through the accessibility tree which option of each setting the file
holds, and the open-file dialog opens centred over the main window and stays over it."""

import os

from Xlib import X, display as xdisplay

from harness import (DETAILS, DETAILS_TITLE, DIALOG_TITLE, IMPORTER, SELECTIONNER,
                     Accessibility, Display, check, check_centred, plant, poll, run,
                     wait_exit, wait_for, workspace)

# A setting of each group, the group's options in order, and the one the file holds.
SETTINGS = ("[Paramètres]\r\nDimensions=2\r\nAgressivité=1\r\nRapportPilulesPacGums=0\r\n"
            "DuréeVulnerabilité=2\r\nNombreFantomesDepart=3\r\nNombrePortes=0\r\n")
TICKED = {"80 x 50", "33%", "1/50", "25 cases", "6", "1/150 cases"}
OPTIONS = {"48 x 30", "64 x 40", "80 x 50", "96 x 60", "112 x 70", "25%", "33%", "50%",
           "1/50", "1/100", "1/150", "100 cases", "50 cases", "25 cases", "3", "4", "5", "6",
           "1/150 cases", "1/75 cases", "1/50 cases"}


def started_with_source(display, binary, root, contents=None, framed=True):
    """The tool under Openbox (or under no window manager), invited, with a configuration
    planted; the process, its main window and the configuration's path."""
    if framed:
        display.window_manager()
    source = os.path.join(root, "ancien", "Kivo3.ini")
    plant(source, *([contents] if contents else []))
    process, main = display.start_invited([binary], os.path.join(root, "local"))
    return process, main, source


def typed_path_keeps_keyboard(binary, accessibility):
    """The keyboard goes back to the main window once a path is typed into the dialog, with or
    without a window manager."""
    for framed in (True, False):
        with workspace() as root, Display() as display:
            process, main, source = started_with_source(display, binary, root,
                                                        framed=framed)
            display.click(main, *SELECTIONNER)
            dialog = display.window(DIALOG_TITLE)
            wait_for(lambda: display.xdotool("getwindowfocus") == dialog, 5,
                     "the dialog took no keys")
            display.type(source)
            display.key("Return")
            if not display.gone(DIALOG_TITLE, timeout=1):
                display.key("Return")  # the first Return took the completer's proposal
            check(display.gone(DIALOG_TITLE), "the dialog stayed open")

            # No click anywhere: the keyboard alone must go on from here.
            wait_for(lambda: display.windows_of(process) == [main], 3,
                     "a popup outlived the dialog: windows %s beside the main window %s"
                     % (display.windows_of(process), main))
            wait_for(lambda: display.xdotool("getwindowfocus") == main, 3,
                     "the X input focus is on %s, not on the main window %s"
                     % (display.xdotool("getwindowfocus"), main))
            focused = accessibility.focused(process)
            check(focused == "Sélectionner", "the focus is on %r, not on Sélectionner" % focused)
            # Space presses the focused button: the dialog opens again.
            display.key("space")
            display.window(DIALOG_TITLE, timeout=5)


def details_read_by_screen_reader(binary, accessibility):
    with workspace() as root, Display() as display:
        process, main, source = started_with_source(display, binary, root, SETTINGS)
        display.select_file(process, main, source)
        display.click(main, *DETAILS)
        details = display.window(DETAILS_TITLE)

        cells = accessibility.item_states(process, "Paramètres de la configuration")
        check(cells is not None, "the tree of settings was not found")
        groups = [name for name, states in cells if "expandable" in states]
        check(len(groups) == 6, "groups: %s" % groups)
        options = {name: states for name, states in cells if "expandable" not in states}
        # The spoken words tell the file's options from the others.
        spoken = {option + (", réglage du fichier" if option in TICKED else ", non retenu")
                  for option in OPTIONS}
        check(set(options) == spoken, "options: %s" % sorted(options))
        check(not any("expanded" in states for states in options.values()),
              "an option is said expanded")
        ticked = {name.split(",")[0] for name, states in options.items() if "checked" in states}
        check(ticked == TICKED, "checked options %s, not %s" % (sorted(ticked), sorted(TICKED)))

        # Not a tab stop, but a click gives the tree the focus and the arrows move in it.
        tree = accessibility.find(process, "Paramètres de la configuration", 4)
        x, y, _, _ = display.geometry(details)
        extents = tree.queryComponent().getExtents(accessibility.pyatspi.DESKTOP_COORDS)
        display.click(details, extents.x - x + 100, extents.y - y + 20)  # on "Dimensions"
        wait_for(lambda: accessibility.focused(process) == "Paramètres de la configuration",
                 3, "the tree took no focus from a click: %r" % accessibility.focused(process))
        display.key("Down")
        wait_for(lambda: accessibility.current_item(tree) == "48 x 30, non retenu", 3,
                 "Down did not move to the first option: %r" % accessibility.current_item(tree))


def dialog_centred_over_main_window(binary, accessibility):
    """On every opening, the open-file dialog is centred on the main window, frame included,
    with or without a window manager, and stays over it when the main window is clicked."""
    for framed in (True, False):
        with workspace() as root, Display() as display:
            if framed:
                display.window_manager()
            process, main = display.start_invited([binary], os.path.join(root, "local"))
            # Away from the screen's centre, where a dialog of no window would go, and low enough
            # for the taller dialog to fit above and below.
            centred = display.frame_geometry(main)
            display.xdotool("windowmove", main, "40", "300")
            wait_for(lambda: display.frame_geometry(main) != centred, 3,
                     "the main window did not move")
            for _ in range(2):
                display.click(main, *SELECTIONNER)
                dialog = display.window(DIALOG_TITLE)
                check_centred(display, main, dialog, "open-file dialog")
                if framed:
                    # Left of the dialog: the window manager raises what is clicked.
                    display.click(main, 60, 100)
                    check(poll(lambda: not stacked_above(display, dialog, main), 1) is None,
                          "the main window went over the dialog")
                display.key("Escape")
                check(display.gone(DIALOG_TITLE), "Escape left the dialog open")
                display.wait_dialog_over(main)


def stacked_above(display, upper, lower):
    """Whether the window manager stacks one window above another."""
    x = xdisplay.Display(display.env["DISPLAY"])
    try:
        root = x.screen().root
        stack = list(root.get_full_property(x.intern_atom("_NET_CLIENT_LIST_STACKING"),
                                            X.AnyPropertyType).value)
        return stack.index(int(upper)) > stack.index(int(lower))
    finally:
        x.close()


def press_during_copy(binary, accessibility):
    """A screen reader's "Press" on "Importer" while a copy waits on its source is refused, and
    the button says it cannot be used; a close then ends the tool and leaves the target folder
    as it was."""
    library = os.environ.get("KIVO3_SHIM")
    check(library and os.path.exists(library), "KIVO3_SHIM names no library")
    with workspace() as root, Display() as display:
        local = os.path.join(root, "local")
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        folder = os.path.join(local, "Morvane", "Kivo3")
        process, main = display.start_selected([binary], local, source, LD_PRELOAD=library,
                                               KIVO3_SHIM_HANG_READ=source)
        display.click(main, *IMPORTER)
        wait_for(lambda: os.listdir(folder), 5, "the copy made no temporary file")
        button = accessibility.find(process, "Importer", 3)
        check(button is not None, "the accessibility tree did not answer during the copy")
        check(not accessibility.enabled(process, "Importer"), "Importer not busy during the copy")
        action = button.queryAction()
        for index in range(action.nActions):
            action.doAction(index)
        check(display.ping(main, 2) is not None, "no answer to the ping after the press")
        check(len(os.listdir(folder)) == 1, "the press started another copy: %r"
              % os.listdir(folder))
        display.send_protocol(main, "WM_DELETE_WINDOW")
        check(wait_exit(process, 1) == 0, "exit status not 0")
        check(os.listdir(folder) == [], "the closed copy left %r" % os.listdir(folder))


with Accessibility() as accessibility:
    run([typed_path_keeps_keyboard, details_read_by_screen_reader,
         dialog_centred_over_main_window, press_during_copy], accessibility)
