#include "environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace platform {

namespace {

// The text of bytes that survive the conversion and back; the empty text for others, whose text
// would name another file once written back to the system.
QString textOf(const QByteArray &bytes)
{
    const QString text = QFile::decodeName(bytes);
    return QFile::encodeName(text) == bytes ? text : QString();
}

} // namespace

QString environmentVariable(const QString &name)
{
    const char *value = std::getenv(QFile::encodeName(name).constData());
    return value ? textOf(value) : QString();
}

QString localDataFolder()
{
    // The Windows variable first, so that a user (or a test) can point the tool anywhere.
    QString folder = environmentVariable(QStringLiteral("LOCALAPPDATA"));
    if (!folder.isEmpty())
        return folder;
    folder = environmentVariable(QStringLiteral("XDG_DATA_HOME"));
    if (QDir::isAbsolutePath(folder))
        return folder;
    folder = environmentVariable(QStringLiteral("HOME"));
    if (!folder.isEmpty())
        return folder + QStringLiteral("/.local/share");
    return QString();
}

QStringList localDataSettings()
{
    return {QStringLiteral("LOCALAPPDATA"), QStringLiteral("XDG_DATA_HOME"),
            QStringLiteral("HOME")};
}

QStringList commandLine()
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.isEmpty())
        return QCoreApplication::arguments(); // no /proc: what Qt left is all there is
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    for (const QByteArray &argument : bytes.split('\0'))
        arguments.append(textOf(argument));
    return arguments;
}

} // namespace platform
