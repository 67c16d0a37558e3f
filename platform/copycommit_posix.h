#pragma once

// How a copy's temporary file becomes the configuration of its folder without ever replacing
// one, kept apart from the copying (as Qt's QSaveFile is from its file engine) so that every
// step, and what a process ended right after it leaves on disk, is told in one place.
//
// The names a copy made by process PID on machine HOST uses in the target folder:
//   T = ".kivo3-import-HOST-PID-XXXXXX", the copy itself, locked (flock) by its process for as
//       long as it runs. It is made with O_EXCL and no rename ever ends on it: it only ever
//       holds a copy, and once its lock can be taken, it is a leftover.
//   A = T + "." + the copy's inode number, where the copy waits for an exchange and where the
//       target's name is moved to when the copy is taken back out. What A holds is the copy
//       when its inode is that number, and someone's file when it is not: that one is never
//       taken for a leftover.
//
// The steps, and what an ended process leaves after each (the next cleaning of the folder,
// which runs at start-up and before each copy, finishes or undoes the rest):
//   1. T made, locked, filled and flushed.         T: removed by the next cleaning.
//   2. The copy takes the target's name, by one of three routes:
//      a. T renamed to the target, refusing to replace.   The copy is in place.
//      b. Without rename flags: T linked to the target,   The copy under both names: T removed
//         then T removed.                                 by the next cleaning.
//      c. Over an empty target: T renamed to A,           A is the copy: removed.
//         then A and the target exchanged.                A holds what the target held: removed
//                                                         when empty, swapped back when written.
//         A written file is swapped back at once and      A is the copy again: removed.
//         the copy removed.
//   3. The folder flushed. When that fails, the copy is taken back out: after an exchange, A
//      and the target are exchanged again and A removed if it is the copy; otherwise the
//      target moved to A, then A removed if it is the copy and put back if it is not. Nothing
//      is removed by the name it is looked at under: only once moved to A, which no one else
//      renames to.
//   4. After an exchange, the empty file in A removed.   A: removed by the next cleaning.
//
// A close of the tool waits at most AbandonMilliseconds for a commit under way, then ends the
// process with it half way: the next cleaning finishes or undoes it, as after a crash.

#include "platform/errors.h"
#include "platform/files.h"

#include <QByteArray>

#include <sys/stat.h>

namespace platform::linux_copy {

class CopyCommit
{
public:
    // `folder`, open at `folderPath`, stays open for the commit's life; `target` is a name in it.
    CopyCommit(int folder, const QByteArray &folderPath, const QByteArray &target);
    // Removes the temporary file unless the copy was committed.
    ~CopyCommit();
    CopyCommit(const CopyCommit &) = delete;
    CopyCommit &operator=(const CopyCommit &) = delete;

    // Step 1: the locked temporary file to write the copy into; -1 with errno on failure.
    int create();

    // Steps 2 to 4, once the copy is written and flushed. On failure, what the target folder
    // holds afterwards is said in `left`.
    bool commit(SystemError *error, CopyLeft *left);

    // For a process about to end: removes the temporary file of each copy still being written,
    // waits at most AbandonMilliseconds for a commit under way, and keeps any copy from
    // committing afterwards. The process must end right after.
    static void abandonAll();

private:
    enum class Route { NoReplace, Link, Exchange };
    bool takeName(Route &route, SystemError *error, CopyLeft *left);
    bool withdraw(Route route, CopyLeft *left);
    bool putBack(CopyLeft *left);
    bool isCopy(const char *name) const;
    QString pathOf(const QByteArray &name) const;

    int m_folder;
    QByteArray m_folderPath;
    QByteArray m_target;
    QByteArray m_temporary;
    QByteArray m_aside;
    int m_fd = -1;
    struct stat m_copy = {};
    bool m_writing = false; // made and not yet committing: a close may remove it
    bool m_committed = false;
};

// Whether a configuration is there: a regular file, or a link to one, of at least one byte.
bool isConfiguration(int folder, const char *name);

// Cleans the folder of what ended copies of this machine left: removes their temporary files
// whose lock can be taken, finishes or undoes a commit left half way, and puts back a file
// that one moved out of the target's name. Never removes anything but a copy or an empty file.
// `target` is the name a copy takes there.
void cleanFolder(int folder, const QByteArray &target);

// How long a close waits for a commit under way before the process ends without it.
inline constexpr int AbandonMilliseconds = 250;

} // namespace platform::linux_copy
