#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The value of an environment variable; the empty text when it is not set, or when its bytes do
// not survive the conversion to text and back (its text would name another folder).
QString environmentVariable(const QString &name);

// The user's local application data folder, without a separator added at its end,
// or the empty text when the system offers none.
QString localDataFolder();

// The settings that localDataFolder() reads, in its order: what a user can set to give one.
QStringList localDataSettings();

// The command line as the process received it, program name first: QApplication takes the
// options it knows (-reverse, -style) out of the list it keeps, and they are the tool's too.
// An argument whose bytes no text stands for is the empty text: written back to the system, its
// text would name another file.
QStringList commandLine();

} // namespace platform
