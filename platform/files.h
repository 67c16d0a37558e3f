#pragma once

#include <QDateTime>
#include <QString>

#include "platform/errors.h"

#include <optional>

namespace platform {

// Windows' attribute codes, kept so that the code above this layer reads the same everywhere.
// <windows.h> defines the same names as macros of the same values: a Windows backend that
// includes it uses them unqualified, and they stand for these.
#ifndef FILE_ATTRIBUTE_NORMAL
inline constexpr quint32 FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr quint32 FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr quint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr quint32 FILE_ATTRIBUTE_NORMAL = 0x80;
#endif

// True when a folder exists at the path; a link to a folder counts as the folder.
bool directoryExists(const QString &path);

// Creates the folder and every missing parent, outermost first, each written into its parent on
// the disk; true when the folder exists at the end.
bool forceDirectories(const QString &path);

// True when something that is not a folder exists at the path; links are followed.
bool fileExists(const QString &path);

struct FoundEntry
{
    quint32 attributes = 0;
    qint64 size = 0;
    QDateTime lastWrite; // local time
};

// The entry that the path names, unless it carries the hidden, system or folder attribute
// without that attribute being requested: the rule of a directory search on one name.
std::optional<FoundEntry> findEntry(const QString &path, quint32 requestedAttributes);

// Whether a configuration is at the path: a regular file, or a link to one, of at least one byte.
bool isConfiguration(const QString &path);

// What a copy that failed late leaves in the target folder, for the user to know.
struct CopyLeft
{
    bool copyInTarget = false; // the copy could not be taken back out: the target names it
    QString keptAs; // what held the target's name, kept under this path
};

// Puts a whole copy of the source at the target path, or leaves the target as it was. Never
// replaces a configuration (SystemError::Own::TargetNotEmpty, also when one is written there
// while the copy runs); an empty file is replaced. Fails when the source is not a readable
// regular file, the target cannot be written, both name one file, or the copy's entry in its
// folder cannot be written to the disk. The error says why; `left`, what the folder holds
// that the user must know of.
bool copyFile(const QString &source, const QString &target, SystemError *error = nullptr,
              CopyLeft *left = nullptr);

// Cleans the target path's folder of what copies into it that ended early left (copyFile does it
// too): removes nothing but a copy of theirs or an empty file, and puts back at the target path a
// file that one moved out of the way.
void cleanCopyLeftovers(const QString &target);

// Removes one file; fails on a folder and on a missing file.
bool deleteFile(const QString &path, SystemError *error = nullptr);

// For a process about to end without waiting for the copies under way: removes the temporary
// file of each one still being written, lets a commit under way finish for a moment (the next
// cleaning finishes or undoes one that does not), and keeps any copy from committing
// afterwards. The process must end right after.
void abandonCopy();

} // namespace platform
