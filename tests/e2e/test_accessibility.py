"""The road for a keyboard or screen-reader user, on the real binary under a window manager:
the keyboard stays with the main window after a path is typed into the open-file dialog, the
detail window tells through the accessibility tree which option of each setting the file
holds, and it opens centred, frame included, over the main window."""

import os

from harness import (DETAILS, DETAILS_TITLE, DIALOG_TITLE, SELECTIONNER, Accessibility,
                     Display, Failure, check, plant, poll, run, wait_for,
                     workspace)

# A setting of each group, the group's options in order, and the one the file holds.
SETTINGS = ("[Paramètres]\r\nDimensions=2\r\nAgressivité=1\r\nRapportPilulesPacGums=0\r\n"
            "DuréeVulnerabilité=2\r\nNombreFantomesDepart=3\r\nNombrePortes=0\r\n")
TICKED = {"80 x 50", "33%", "1/50", "25 cases", "6", "1/150 cases"}
OPTIONS = {"48 x 30", "64 x 40", "80 x 50", "96 x 60", "112 x 70", "25%", "33%", "50%",
           "1/50", "1/100", "1/150", "100 cases", "50 cases", "25 cases", "3", "4", "5", "6",
           "1/150 cases", "1/75 cases", "1/50 cases"}


def started_with_source(display, binary, root, contents=None):
    """The tool under Openbox, invited, with a configuration planted; the process, its main
    window and the configuration's path."""
    display.window_manager()
    source = os.path.join(root, "ancien", "Kivo3.ini")
    plant(source, *([contents] if contents else []))
    process, main = display.start_invited([binary], os.path.join(root, "local"))
    return process, main, source


def typed_path_keeps_keyboard(binary, accessibility):
    with workspace() as root, Display() as display:
        process, main, source = started_with_source(display, binary, root)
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


def details_centred_when_framed(binary, accessibility):
    with workspace() as root, Display() as display:
        process, main, source = started_with_source(display, binary, root)
        display.select_file(process, main, source)
        display.click(main, *DETAILS)
        details = display.window(DETAILS_TITLE)

        def off_centre():
            mx, my, mw, mh = display.frame_geometry(main)
            dx, dy, dw, dh = display.frame_geometry(details)
            return (2 * dx + dw) - (2 * mx + mw), (2 * dy + dh) - (2 * my + mh)
        # The frame is known a moment after the window shows.
        if poll(lambda: max(map(abs, off_centre())) <= 2, 3) is None:
            raise Failure("the detail window's frame is off the main window's centre by %d,%d "
                          "half-pixels" % off_centre())

with Accessibility() as accessibility:
    run([typed_path_keeps_keyboard, details_read_by_screen_reader, details_centred_when_framed],
        accessibility)
