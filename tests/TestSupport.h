#pragma once

// Fixtures shared by the tests: recorded message boxes, drives made of folders, small files.

#include "app/Interactions.h"
#include "search/DriveSource.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>
#include <optional>

#include <unistd.h>

// The options a configuration shows when it cannot be read, in the order of the settings.
inline const QStringList DefaultOptions = {"48 x 30",   "25%", "1/100",
                                           "100 cases", "4",   "1/75 cases"};

struct Box
{
    QString text;
    QString caption;
    int icon = 0;
    QString details;
};

// Records what the window asks of the user instead of opening modal loops.
class RecordingInteractions : public Interactions
{
public:
    QList<Box> boxes;
    int terminations = 0;
    int executions = 0;
    QString fileToChoose; // empty: the user cancels the dialog
    std::function<void()> whileBoxIsOpen; // what the box's own message loop would dispatch

    void MessageBox(QWidget *, const QString &text, const QString &caption, int icon,
                    const QString &details) override
    {
        boxes.append({text, caption, icon, details});
        if (whileBoxIsOpen)
            whileBoxIsOpen();
    }
    QString Execute(QFileDialog &) override
    {
        ++executions;
        return fileToChoose;
    }
    void Terminate() override { ++terminations; }
    // Never the test's own process.
    void EndProcessNow() override { ++processEnds; }
    int processEnds = 0;
};

// Folders of the test standing in for the machine's drives.
class FolderDrives : public search::DriveSource
{
public:
    platform::DriveTable table;
    void add(QChar letter, int type, const QString &folder)
    {
        table.set(letter, {type, folder.endsWith(u'/') ? folder : folder + u'/'});
    }
    platform::DriveTable lecteurs() const override { return table; }
};

inline void writeFile(const QString &path, const QByteArray &contents = "x")
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sets or unsets environment variables for the length of a scope.
class EnvironmentScope
{
public:
    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    ~EnvironmentScope()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }

private:
    void remember(const char *name)
    {
        m_saved.append({name,
                        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                        : std::nullopt});
    }
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// Root passes every permission check, so a refused access is tested in a process that has
// dropped to the unprivileged user "nobody". False when the machine cannot do that.
inline bool canDropPrivileges()
{
    if (::geteuid() != 0)
        return true; // already unprivileged
    QProcess probe;
    probe.setChildProcessModifier([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
    });
    probe.start(QStringLiteral("/bin/true"), {});
    probe.waitForFinished();
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

#ifdef KIVO3_SHIM
// Runs the probe (a step of the tool, see kivo3-probe.cpp) with the test's shim preloaded and the
// variables given ("NAME=value") set; what it printed on standard output.
inline QByteArray runProbeWithShim(const QStringList &arguments, const QStringList &variables,
                                   int *exitCode = nullptr)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KIVO3_SHIM));
    // A sanitized probe wants its run time first; the shim does without it.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    for (const QString &variable : variables) {
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kivo3-probe"), arguments);
    if (!probe.waitForFinished(30000)) {
        probe.kill();
        probe.waitForFinished();
    }
    if (exitCode)
        *exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    return probe.readAllStandardOutput();
}
#endif

// Runs a program as "nobody"; what it printed on standard output.
inline QByteArray runUnprivileged(const QString &program, const QStringList &arguments,
                                  int *exitCode = nullptr)
{
    QProcess process;
    process.setChildProcessModifier([] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
    });
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}
