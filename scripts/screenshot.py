#!/usr/bin/python3
"""Screenshots of the real windows for the README, taken under a private Xvfb display: the main
window after a configuration was selected, and its detail window.
Usage: scripts/screenshot.py BINARY OUTPUT_FOLDER"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Display, workspace  # noqa: E402

TITLE = "Import de configuration Kivo 3"
SAMPLE = ("[Paramètres]\r\nDimensions=2\r\nAgressivité=1\r\nRapportPilulesPacGums=0\r\n"
          "DuréeVulnerabilité=2\r\nNombreFantomesDepart=3\r\nNombrePortes=0\r\n")


def capture(display, window, path):
    subprocess.run(["import", "-window", window, path], env=display.env, check=True)


def main():
    binary, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    with workspace() as root, Display() as display:
        source = os.path.join(root, "Kivo 3 (ancienne version)", "Kivo3.ini")
        os.makedirs(os.path.dirname(source))
        with open(source, "w", encoding="cp1252", newline="") as f:
            f.write(SAMPLE)
        display.start([binary], LOCALAPPDATA=os.path.join(root, "local"))
        main_window = display.window(TITLE)
        display.count(TITLE, 2)
        display.key("Return")
        time.sleep(0.3)
        display.click(main_window, 771 + 72, 124 + 21)
        display.window("Sélectionnez un fichier Kivo3.ini")
        time.sleep(0.3)
        display.type(source)
        display.key("Return")
        time.sleep(0.3)
        display.click(main_window, 300, 30)
        time.sleep(0.5)
        capture(display, main_window, os.path.join(output, "fenetre-principale.png"))
        display.click(main_window, 472 + 33, 245 + 11)
        details = display.window("Détail de la configuration trouvée")
        time.sleep(0.5)
        capture(display, details, os.path.join(output, "fenetre-details.png"))


if __name__ == "__main__":
    main()
