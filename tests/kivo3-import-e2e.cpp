// The tool exactly as a user starts it, except that its fixed drives are folders named in
// KIVO3_E2E_DRIVES ("C=/path/a;D=/path/b"), so that end-to-end tests walk a planted tree of a
// known size instead of the machine's disks. Without the variable it has no drive at all.
// The drives come through the environment because the command line is the tool's own: its
// first argument is the fallback target folder.

#include "TestSupport.h"

#include "app/Lancement.h"
#include "platform/drives.h"

#include <cstdio>
#include <cstdlib>

int main(int, char *argv[])
{
    FolderDrives drives;
    const QString list = qEnvironmentVariable("KIVO3_E2E_DRIVES");
    for (const QString &entry : list.split(u';', Qt::SkipEmptyParts)) {
        if (entry.size() < 3 || entry.at(1) != u'=' || !entry.at(0).isLetter()) {
            std::fprintf(stderr, "KIVO3_E2E_DRIVES: %s is not LETTER=FOLDER\n", qPrintable(entry));
            return EXIT_FAILURE;
        }
        drives.add(entry.at(0).toUpper(), platform::DRIVE_FIXED, entry.mid(2));
    }
    return lancer(argv, drives);
}
