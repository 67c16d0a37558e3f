// The target folder, the presence test of a configuration, and the file operations under them.

#include "TestSupport.h"

#include "app/Main_f.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

// Runs the folder, presence, copy, delete and error text functions against real files in a
// temporary folder. Qt Test calls each _data() function before its test; many of them also build
// the files and links that their rows name, so the rows depend on that set-up. The folder rules
// are steered through environment variables, and the flush to disk is observed in a child process
// that logs it. The copy tests look beyond the return value: the target's contents, the source,
// and whatever else lies in the target folder. The temporary folder is shared, so each test works
// in a subfolder of its own.
class TestLocations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cheminCible_data();
    void cheminCible();
    void cheminCibleCreatesOuterFirst();
    void localDataFolderSkipsVariablesNotText_data();
    void localDataFolderSkipsVariablesNotText();
    void cheminCibleWritesEachFolderItMakesToDisk();
    void existeConfiguration_data();
    void existeConfiguration();
    void copyFile_data();
    void copyFile();
    void copyFileReplacesAndKeepsTime();
    void copyFileRefusesFifoWithoutBlocking();
    void copyFileMode_data();
    void copyFileMode();
    void copyFileRefusesPseudoFiles_data();
    void copyFileRefusesPseudoFiles();
    void copyFileRemovesItsOwnLeftovers_data();
    void copyFileRemovesItsOwnLeftovers();
    void deleteFile();
    void errorTexts_data();
    void errorTexts();

private:
    QTemporaryDir m_dir;
};

void TestLocations::cheminCible_data()
{
    QTest::addColumn<QString>("localAppData"); // "<unset>" to leave it out
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("created");

    const QString root = m_dir.path();
    // A regular file in the middle of a path, so that no folder can be made below it.
    writeFile(root + "/plain-file");
    QDir().mkpath(root + "/existing/Morvane/Kivo3");

    QTest::newRow("variable unset, no fallback") << "<unset>" << QString() << false;
    // An empty variable counts as unset and does not lead to "/Morvane/Kivo3/" at the root.
    QTest::newRow("variable empty") << "" << QString() << false;
    QTest::newRow("folder already there")
            << root + "/existing" << root + "/existing/Morvane/Kivo3/" << true;
    QTest::newRow("folders created") << root + "/fresh" << root + "/fresh/Morvane/Kivo3/" << true;
    // The separator is added without looking at the value's end, hence the double slash. POSIX
    // reads it as one, and the expected text pins it down.
    QTest::newRow("trailing separator kept")
            << root + "/slash/" << root + "/slash//Morvane/Kivo3/" << true;
    QTest::newRow("path through a regular file")
            << root + "/plain-file/below" << QString() << false;
}

void TestLocations::cheminCible()
{
    QFETCH(QString, localAppData);
    QFETCH(QString, expected);
    QFETCH(bool, created);

    EnvironmentScope env;
    // The other sources of the local data folder must not stand in for the variable here.
    env.unset("XDG_DATA_HOME");
    env.unset("HOME");
    // Unset and empty are separate cases here, so the marker text is needed to tell them apart.
    if (localAppData == "<unset>")
        env.unset("LOCALAPPDATA");
    else
        env.set("LOCALAPPDATA", localAppData.toUtf8());

    QCOMPARE(CheminCible(), expected);
    // Where no folder is expected the path is empty, and QFileInfo of an empty path is not a
    // folder, so the check holds for those rows too.
    QCOMPARE(QFileInfo(expected).isDir(), created);
}

// A value whose bytes do not survive the conversion to text would name the folder of the
// replacement character, one the game never reads: the next setting is used instead.
void TestLocations::localDataFolderSkipsVariablesNotText_data()
{
    // The columns stand in the order in which the variables are tried.
    QTest::addColumn<QByteArray>("localAppData");
    QTest::addColumn<QByteArray>("xdgDataHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("expected");

    // In UTF-8 the byte E9 opens a three-byte sequence, and nothing follows it here.
    const QByteArray latin1 = "/caf\xe9"; // "café" in Latin-1: not UTF-8
    QTest::newRow("LOCALAPPDATA") << latin1 << QByteArray("/xdg") << QByteArray("/home/joueur")
                                  << QByteArray("/xdg");
    // HOME is not the data folder itself: "/.local/share" is added to it.
    QTest::newRow("XDG_DATA_HOME") << QByteArray() << latin1 << QByteArray("/home/joueur")
                                   << QByteArray("/home/joueur/.local/share");
    // HOME is the last source, so nothing remains and the result is empty.
    QTest::newRow("HOME") << QByteArray() << QByteArray() << latin1 << QByteArray();
    QTest::newRow("UTF-8 is text") << QByteArray("/caf\xc3\xa9") << QByteArray() << QByteArray()
                                   << QByteArray("/caf\xc3\xa9");
}

void TestLocations::localDataFolderSkipsVariablesNotText()
{
    QFETCH(QByteArray, localAppData);
    QFETCH(QByteArray, xdgDataHome);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, expected);

    EnvironmentScope env;
    env.set("LOCALAPPDATA", localAppData);
    env.set("XDG_DATA_HOME", xdgDataHome);
    env.set("HOME", home);
    // Compared as bytes, so a replacement character would show up as a difference.
    QCOMPARE(QFile::encodeName(platform::localDataFolder()), expected);
}

void TestLocations::cheminCibleCreatesOuterFirst()
{
    // Neither folder exists: both are made, and the fallback rules apply when the variable is
    // unset.
    EnvironmentScope env;
    env.unset("LOCALAPPDATA");
    // A relative value is passed over and HOME is used instead, as the next comparison shows.
    env.set("XDG_DATA_HOME", "relative/is/ignored");
    env.set("HOME", QFile::encodeName(m_dir.path() + "/home"));
    QCOMPARE(CheminCible(), m_dir.path() + "/home/.local/share/Morvane/Kivo3/");
    QVERIFY(QFileInfo(m_dir.path() + "/home/.local/share/Morvane").isDir());

    // HOME is still set, so this also shows that an absolute XDG_DATA_HOME comes before it.
    env.set("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/xdg"));
    QCOMPARE(CheminCible(), m_dir.path() + "/xdg/Morvane/Kivo3/");
}

void TestLocations::cheminCibleWritesEachFolderItMakesToDisk()
{
    // The tool's own start-up, with every folder it flushes noted.
    const QString root = m_dir.path() + "/flushed";
    // Made beforehand, so root appears in the log only as the parent of "new", not as a folder the
    // tool made.
    QDir().mkpath(root);
    const QString log = m_dir.path() + "/flushed.log";
    // Starts at a value other than 0, so that a probe which never reports an exit code cannot pass
    // for a success.
    int exitCode = -1;
    runProbeWithShim(
            {},
            {"KIVO3_PROBE=startup", "LOCALAPPDATA=" + root + "/new", "KIVO3_SHIM_FSYNC_LOG=" + log},
            &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(QFileInfo(root + "/new/Morvane/Kivo3").isDir());
    // A new folder is an entry in its parent, so it is the parent that has to be flushed for the
    // entry to survive a crash. Making new, Morvane and Kivo3 therefore gives three lines: root,
    // new and Morvane.
    const QStringList flushed = QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts);
    // Each made folder's parent, outermost first.
    QCOMPARE(flushed, (QStringList {root, root + "/new", root + "/new/Morvane"}));
}

void TestLocations::existeConfiguration_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("present");

    const QString root = m_dir.path() + "/presence";
    writeFile(root + "/one-byte/Kivo3.ini", "x");
    // Exists but holds nothing, which must count as no configuration.
    writeFile(root + "/empty/Kivo3.ini", "");
    QDir().mkpath(root + "/folder-named/Kivo3.ini");
    // Has a byte in it like the first file, so only the leading dot can make the difference.
    writeFile(root + "/hidden/.Kivo3.ini", "x");
    QDir().mkpath(root + "/fifo");
    ::mkfifo(QFile::encodeName(root + "/fifo/Kivo3.ini").constData(), 0600);
    QDir().mkpath(root + "/links");
    // The link leads to the one-byte file and counts as present, because the link is followed.
    QFile::link(root + "/one-byte/Kivo3.ini", root + "/links/Kivo3.ini");
    QDir().mkpath(root + "/dangling");
    // The link itself exists but its target does not, so a test of the directory entry alone would
    // be wrong.
    QFile::link(root + "/nowhere", root + "/dangling/Kivo3.ini");

    QTest::newRow("one byte") << root + "/one-byte/Kivo3.ini" << true;
    QTest::newRow("zero bytes") << root + "/empty/Kivo3.ini" << false;
    QTest::newRow("folder named Kivo3.ini") << root + "/folder-named/Kivo3.ini" << false;
    QTest::newRow("hidden file") << root + "/hidden/.Kivo3.ini" << false;
    QTest::newRow("system entry (FIFO)") << root + "/fifo/Kivo3.ini" << false;
    QTest::newRow("link to a file") << root + "/links/Kivo3.ini" << true;
    QTest::newRow("dangling link") << root + "/dangling/Kivo3.ini" << false;
    QTest::newRow("missing") << root + "/nothing/Kivo3.ini" << false;
    QTest::newRow("folder path") << root + "/one-byte/" << false;
}

void TestLocations::existeConfiguration()
{
    QFETCH(QString, path);
    QFETCH(bool, present);
    // Declared before the window, which keeps pointers to both: locals are destroyed in reverse
    // order, so they outlive it.
    RecordingInteractions interactions;
    FolderDrives drives;
    TFormMain window(nullptr, {&interactions, &drives, {}});
    QCOMPARE(window.ExisteConfiguration(path), present);
}

// Each row is a copy that must fail, and copyFile() below checks that the failure changes nothing.
void TestLocations::copyFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");

    const QString root = m_dir.path() + "/copy";
    writeFile(root + "/src/Kivo3.ini", "[Paramètres]\n");
    QDir().mkpath(root + "/target-is-folder/Kivo3.ini");
    QDir().mkpath(root + "/same");
    writeFile(root + "/same/Kivo3.ini", "only copy");
    // Gives a second path to the same folder, for the row with the other spelling.
    QFile::link(root + "/same", root + "/same-by-link");

    QTest::newRow("source missing") << root + "/none/Kivo3.ini" << root + "/out/Kivo3.ini";
    // copyFile() does not make the target folder; that has to be there already.
    QTest::newRow("target folder missing") << root + "/src/Kivo3.ini" << root + "/gone/Kivo3.ini";
    QTest::newRow("target is a folder")
            << root + "/src/Kivo3.ini" << root + "/target-is-folder/Kivo3.ini";
    QTest::newRow("same file") << root + "/same/Kivo3.ini" << root + "/same/Kivo3.ini";
    // The link leads to same, ".." goes up to root, and "same/./" comes back to the file. The two
    // texts differ, so comparing paths as text would miss that they name one file, and emptying
    // the target would destroy the source.
    QTest::newRow("same file, other spelling")
            << root + "/same/Kivo3.ini" << root + "/same-by-link/../same/./Kivo3.ini";
    QTest::newRow("source is a folder") << root + "/src" << root + "/same/other.ini";
}

void TestLocations::copyFile()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    // Taken before the call, so that one comparison serves both existing and missing targets.
    const QByteArray before = readFile(target);
    QVERIFY(!platform::copyFile(source, target));
    QCOMPARE(readFile(target), before);
    // Nothing half-written is left in the target folder.
    const QString folder = target.left(target.lastIndexOf(u'/'));
    // The temporary names begin with a dot, so without QDir::Hidden the list would be empty
    // whatever was left.
    QVERIFY(QDir(folder).entryList({".kivo3-import-*"}, QDir::Hidden | QDir::Files).isEmpty());
    if (source.endsWith("same/Kivo3.ini"))
        QCOMPARE(readFile(source), QByteArray("only copy"));
}

void TestLocations::copyFileReplacesAndKeepsTime()
{
    const QString root = m_dir.path() + "/replace";
    writeFile(root + "/src/Kivo3.ini", "new contents");
    writeFile(root + "/dst/Kivo3.ini", "");
    const QDateTime old = QDateTime::currentDateTime().addDays(-400);
    QFile source(root + "/src/Kivo3.ini");
    // ReadWrite keeps the contents, where WriteOnly alone would empty the file. It has to be open
    // for setFileTime() to work.
    QVERIFY(source.open(QIODevice::ReadWrite));
    QVERIFY(source.setFileTime(old, QFileDevice::FileModificationTime));
    source.close();

    QVERIFY(platform::copyFile(root + "/src/Kivo3.ini", root + "/dst/Kivo3.ini"));
    QCOMPARE(readFile(root + "/dst/Kivo3.ini"), QByteArray("new contents"));
    // Whole seconds are enough here; copyFileMode() compares the nanoseconds.
    QCOMPARE(QFileInfo(root + "/dst/Kivo3.ini").lastModified().toSecsSinceEpoch(),
             old.toSecsSinceEpoch());
    // Hidden entries are listed too, so a temporary file left beside the target would show.
    QCOMPARE(QDir(root + "/dst").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"Kivo3.ini"});
    QCOMPARE(readFile(root + "/src/Kivo3.ini"), QByteArray("new contents"));
}

void TestLocations::copyFileRefusesFifoWithoutBlocking()
{
    const QString root = m_dir.path() + "/fifo-copy";
    QDir().mkpath(root);
    QVERIFY(::mkfifo(QFile::encodeName(root + "/Kivo3.ini").constData(), 0600) == 0);
    // A blocking open of a FIFO without a writer would hang here for ever.
    QVERIFY(!platform::copyFile(root + "/Kivo3.ini", root + "/copy.ini"));
    // A refused source must not leave an empty target behind.
    QVERIFY(!QFile::exists(root + "/copy.ini"));
}

// The copy's mode comes from the umask and not from the source: 0666 without 022 is 0644, for a
// source of 0777 as well as for one of 0444.
void TestLocations::copyFileMode_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("copyMode");
    QTest::newRow("Windows partition without a mask") << 0777 << 022 << 0644;
    QTest::newRow("disc") << 0444 << 022 << 0644;
    QTest::newRow("private umask") << 0644 << 077 << 0600;
    // 0666 without 0277 leaves 0400; the owner's 0600 is then added, which gives 0600.
    QTest::newRow("umask without owner rights: owner may still read and write")
            << 0644 << 0277 << 0600;
}

void TestLocations::copyFileMode()
{
    QFETCH(int, sourceMode);
    QFETCH(int, umask);
    QFETCH(int, copyMode);
    const QString root = m_dir.path() + "/mode/" + QTest::currentDataTag();
    const QByteArray source = QFile::encodeName(root + "/src/Kivo3.ini");
    const QByteArray target = QFile::encodeName(root + "/dst/Kivo3.ini");
    writeFile(root + "/src/Kivo3.ini", "[Paramètres]\n");
    QDir().mkpath(root + "/dst");
    // The first entry is the access time and the second the modification time. They differ, so a
    // copy that took the wrong one would be noticed.
    const struct timespec times[2] = {{1700000000, 123456789}, {1600000000, 987654321}};
    QVERIFY(::utimensat(AT_FDCWD, source.constData(), times, 0) == 0);
    QVERIFY(::chmod(source.constData(), mode_t(sourceMode)) == 0);

    // The call is qualified because the fetched column umask hides the function. The mask belongs
    // to the whole process and is set only after the source and folders are made, so it does not
    // alter them.
    const mode_t previous = ::umask(mode_t(umask));
    // A failed check returns from the function at once; the guard still puts the mask back for the
    // tests that follow.
    auto restore = qScopeGuard([previous] { ::umask(previous); });
    QVERIFY(platform::copyFile(QFile::decodeName(source), QFile::decodeName(target)));
    struct stat st;
    QVERIFY(::stat(target.constData(), &st) == 0);
    // Keeps the permission bits and the set-id and sticky bits, and drops the file type.
    QCOMPARE(int(st.st_mode & 07777), copyMode);
    QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
    QCOMPARE(st.st_mtim.tv_nsec, times[1].tv_nsec);
}

void TestLocations::copyFileRefusesPseudoFiles_data()
{
    QTest::addColumn<QString>("pseudoFile");
    QTest::newRow("proc") << "/proc/self/status";
    QTest::newRow("sysfs") << "/sys/devices/system/cpu/online";
    // Reading trace_pipe waits until the kernel has trace data, so the refusal has to come before
    // the first read.
    QTest::newRow("tracefs, whose read waits") << "/sys/kernel/tracing/trace_pipe";
    QTest::newRow("debugfs") << "/sys/kernel/debug/tracing/trace_pipe";
}

void TestLocations::copyFileRefusesPseudoFiles()
{
    QFETCH(QString, pseudoFile);
    // Also skips when the file is there but out of reach for this user, as the tracing folders
    // often are.
    if (!QFileInfo(pseudoFile).isFile())
        QSKIP("that pseudo file system is not mounted here");
    // The source found, then swapped for a link into the kernel's files.
    const QString root = m_dir.path() + "/pseudo/" + QTest::currentDataTag();
    QDir().mkpath(root + "/src");
    // An existing target shows that the refusal comes before anything is replaced.
    writeFile(root + "/dst/Kivo3.ini", "before");
    QVERIFY(QFile::link(pseudoFile, root + "/src/Kivo3.ini"));
    QVERIFY(!platform::copyFile(root + "/src/Kivo3.ini", root + "/dst/Kivo3.ini"));
    QCOMPARE(QDir(root + "/dst").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"Kivo3.ini"});
    QCOMPARE(readFile(root + "/dst/Kivo3.ini"), QByteArray("before"));
}

void TestLocations::copyFileRemovesItsOwnLeftovers_data()
{
    QTest::addColumn<QString>("name"); // <host>: this machine; <dead>, <live>: a process
    QTest::addColumn<QString>("kind"); // file, locked (by another process), folder, link
    QTest::addColumn<bool>("removed");
    // The name is made of the prefix, the host, the process id and six characters; the rows below
    // break one part at a time.
    QTest::newRow("left by a killed copy") << ".kivo3-import-<host>-<dead>-aB3xZ9"
                                           << "file" << true;
    QTest::newRow("a copy still running") << ".kivo3-import-<host>-<live>-aB3xZ9"
                                          << "locked" << false;
    // A copy in a container or a Flatpak of the same host name: its process id means nothing
    // here.
    QTest::newRow("a copy running in another PID namespace") << ".kivo3-import-<host>-<dead>-aB3xZ9"
                                                             << "locked" << false;
    // A live process id does not protect the file: without a lock it is removed. Together with the
    // row above it, this shows that the lock decides.
    QTest::newRow("a running process's, not locked") << ".kivo3-import-<host>-<live>-aB3xZ9"
                                                     << "file" << true;
    // Only plain digits count as a process id. strtol() would skip a leading blank and accept a
    // plus sign, so a check built on it would remove these files too.
    QTest::newRow("blank before the process id") << ".kivo3-import-<host>- <dead>-aB3xZ9"
                                                 << "file" << false;
    QTest::newRow("blank after the process id") << ".kivo3-import-<host>-<dead> -aB3xZ9"
                                                << "file" << false;
    QTest::newRow("signed process id") << ".kivo3-import-<host>-+<dead>-aB3xZ9"
                                       << "file" << false;
    QTest::newRow("another machine's") << ".kivo3-import-elsewhere-<dead>-aB3xZ9"
                                       << "file" << false;
    QTest::newRow("not hidden") << "kivo3-import-<host>-<dead>-aB3xZ9"
                                << "file" << false;
    // The pattern must match to the end of the name, not just at its beginning.
    QTest::newRow("other ending") << ".kivo3-import-<host>-<dead>-aB3xZ9.bak"
                                  << "file" << false;
    QTest::newRow("no process") << ".kivo3-import-<host>-aB3xZ9"
                                << "file" << false;
    QTest::newRow("another program's") << ".Kivo3.ini.swp"
                                       << "file" << false;
    QTest::newRow("folder of that name") << ".kivo3-import-<host>-<dead>-aB3xZ9"
                                         << "folder" << false;
    // The link points at the source, so the check of the source at the end of the test also covers
    // a removal that followed it.
    QTest::newRow("link of that name") << ".kivo3-import-<host>-<dead>-aB3xZ9"
                                       << "link" << false;
}

void TestLocations::copyFileRemovesItsOwnLeftovers()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);

    // A process that has ended, and one that runs for the length of the test.
    QProcess ended;
    ended.start("/bin/true", {});
    QVERIFY(ended.waitForStarted());
    // Read while the process is still known to QProcess; after waitForFinished() processId()
    // returns 0.
    const qint64 dead = ended.processId();
    QVERIFY(ended.waitForFinished());
    QProcess running;
    running.start("/bin/sleep", {"60"});
    QVERIFY(running.waitForStarted());
    // Ends the sleeping process even when a check fails and returns early.
    auto stop = qScopeGuard([&] {
        running.kill();
        running.waitForFinished();
    });
    // The same host name as the copy has to find, or the leftover would count as another
    // machine's.
    name.replace("<host>", QSysInfo::machineHostName());
    name.replace("<dead>", QString::number(dead));
    name.replace("<live>", QString::number(running.processId()));

    const QString root = m_dir.path() + "/leftovers/" + QTest::currentDataTag();
    writeFile(root + "/src/Kivo3.ini", "new");
    QDir().mkpath(root + "/dst");
    const QString leftover = root + "/dst/" + name;
    QProcess holder;
    // In rows without a lock the holder was never started, and both calls then do nothing.
    auto release = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    if (kind == "file" || kind == "locked")
        writeFile(leftover, "half a configuration");
    if (kind == "locked") {
        // util-linux's flock(1) takes the lock, then becomes the command, which keeps it and
        // says so: one process to end.
        holder.start(
                "flock",
                {"--no-fork", "--exclusive", leftover, "sh", "-c", "echo locked; exec sleep 60"});
        // The line is printed once the lock is held. Copying earlier would race with flock and
        // could find the file unlocked.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    } else if (kind == "folder") {
        QDir().mkpath(leftover);
    } else if (kind == "link") {
        QVERIFY(QFile::link(root + "/src/Kivo3.ini", leftover));
    }

    // The copy has to succeed in every row, whether or not a leftover could be removed.
    QVERIFY(platform::copyFile(root + "/src/Kivo3.ini", root + "/dst/Kivo3.ini"));
    // exists() follows a link, so isSymLink() is added to count a link whose target is gone as
    // still there.
    QCOMPARE(QFileInfo(leftover).exists() || QFileInfo(leftover).isSymLink(), !removed);
    QCOMPARE(readFile(root + "/dst/Kivo3.ini"), QByteArray("new"));
    QCOMPARE(readFile(root + "/src/Kivo3.ini"), QByteArray("new"));
}

void TestLocations::deleteFile()
{
    const QString root = m_dir.path() + "/delete";
    writeFile(root + "/Kivo3.ini");
    QDir().mkpath(root + "/folder");
    QVERIFY(platform::deleteFile(root + "/Kivo3.ini"));
    QVERIFY(!QFile::exists(root + "/Kivo3.ini"));
    // The file is gone by now, and deleting a missing file is reported as a failure.
    QVERIFY(!platform::deleteFile(root + "/Kivo3.ini"));
    // The folder is empty, so a call that also removes empty folders, as C's remove() does, would
    // wrongly succeed.
    QVERIFY(!platform::deleteFile(root + "/folder"));
    QVERIFY(QFileInfo(root + "/folder").isDir());
}

void TestLocations::errorTexts_data()
{
    QTest::addColumn<int>("code");
    // Held as an int and cast back to Own in errorTexts().
    QTest::addColumn<int>("own");
    QTest::addColumn<QString>("text");
    using Own = platform::SystemError::Own;
    QTest::newRow("quota") << EDQUOT << int(Own::None)
                           << "Le quota d'espace disque de l'utilisateur est atteint.";
    // The expected text is built from the constant because error numbers differ between systems.
    QTest::newRow("an error no sentence is known for")
            << EHOSTDOWN << int(Own::None)
            << QStringLiteral("Erreur du système numéro %1.").arg(EHOSTDOWN);
    QTest::newRow("the tool's own")
            << 0 << int(Own::SameFile) << "La source et la cible sont le même fichier.";
    QTest::newRow("no error") << 0 << int(Own::None) << QString();
}

void TestLocations::errorTexts()
{
    QFETCH(int, code);
    QFETCH(int, own);
    QFETCH(QString, text);
    // Any value but 0 selects the tool's own errors, so this relies on Own::None being 0: the
    // quota row has to reach native().
    const platform::SystemError error = own
            ? platform::SystemError::own(platform::SystemError::Own(own))
            : platform::SystemError::native(code);
    QCOMPARE(error.text(), text);
    // An error and a text go together: code 0 gives neither.
    QCOMPARE(error.isError(), !text.isEmpty());
}

// The full main is needed because existeConfiguration() builds a TFormMain window.
QTEST_MAIN(TestLocations)
#include "tst_locations.moc"
