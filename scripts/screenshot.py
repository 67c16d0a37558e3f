#!/usr/bin/python3
"""Screenshots of the real windows for the README, taken under a private Xvfb display: the main
window after a configuration was selected, and its detail window. With a scale (2), the windows
are drawn at that scale (QT_SCALE_FACTOR) and the files are named "-x2".
Usage: scripts/screenshot.py BINARY OUTPUT_FOLDER [SCALE]"""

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
    scale = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    suffix = "-x%d" % scale if scale != 1 else ""
    os.makedirs(output, exist_ok=True)
    with workspace() as root, Display("%dx%dx24" % (1280 * scale, 800 * scale)) as display:
        source = os.path.join(root, "Kivo 3 (ancienne version)", "Kivo3.ini")
        os.makedirs(os.path.dirname(source))
        with open(source, "w", encoding="cp1252", newline="") as f:
            f.write(SAMPLE)
        display.start([binary], LOCALAPPDATA=os.path.join(root, "local"),
                      QT_SCALE_FACTOR=str(scale))
        main_window = display.window(TITLE)
        display.count(TITLE, 2)
        display.key("Return")
        time.sleep(0.3)
        display.click(main_window, (771 + 72) * scale, (124 + 21) * scale)
        display.window("Sélectionnez un fichier Kivo3.ini")
        time.sleep(0.3)
        display.type(source)
        display.key("Return")
        time.sleep(0.3)
        display.click(main_window, 300 * scale, 30 * scale)
        time.sleep(0.5)
        capture(display, main_window, os.path.join(output, "fenetre-principale%s.png" % suffix))
        display.click(main_window, (472 + 33) * scale, (245 + 11) * scale)
        details = display.window("Détail de la configuration trouvée")
        time.sleep(0.5)
        capture(display, details, os.path.join(output, "fenetre-details%s.png" % suffix))


if __name__ == "__main__":
    main()
