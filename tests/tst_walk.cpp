// The walk for the configuration file, over small trees that stand in for the machine's drives.

#include "TestSupport.h"

#include "platform/descriptors_posix.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/readahead.h"
#include "platform/walkfolder.h"
#include "search/ListeDossiers.h"
#include "search/RechercheDisque.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// Levels of "a/" whose deepest folder still leaves room for the file's name in a path.
constexpr int ChainWithSiblings = (PATH_MAX - 256) / 2;

class RecordingProgress : public search::Progress
{
public:
    QStringList folders;
    void entered(std::string_view folder) override
    {
        folders.append(QString::fromUtf8(folder.data(), qsizetype(folder.size())));
    }
};

// Builds a tree from lines: "a/b/" a folder, "a/Kivo3.ini" a one-byte file, "a/Kivo3.ini="
// an empty one, "a/Kivo3.ini|" a FIFO, "a/link->b" a symbolic link to b (relative to the root).
void build(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString path = root + "/" + entry.section("->", 0, 0);
        if (entry.contains("->")) {
            QDir().mkpath(path.left(path.lastIndexOf(u'/')));
            QFile::link(root + "/" + entry.section("->", 1), path);
        } else if (entry.endsWith(u'/')) {
            QDir().mkpath(path);
        } else if (entry.endsWith(u'=')) {
            writeFile(path.chopped(1), "");
        } else if (entry.endsWith(u'|')) {
            QDir().mkpath(path.left(path.lastIndexOf(u'/')));
            ::mkfifo(QFile::encodeName(path.chopped(1)).constData(), 0600);
        } else {
            writeFile(path);
        }
    }
}

// Runs a command for a fixture; false when it cannot run or fails.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// A chain of folders "a/a/…" below the folder, deeper than any path the system opens, with the
// file at its bottom. Made through descriptors, since no path reaches its bottom.
void buildChain(const QString &folder, int levels, bool withSiblings = false)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    for (int i = 0; i < levels; ++i) {
        QVERIFY(::mkdirat(fd, "a", 0755) == 0);
        QVERIFY(!withSiblings || ::mkdirat(fd, "b", 0755) == 0);
        const int inner = ::openat(fd, "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        QVERIFY(inner >= 0);
        fd = inner;
    }
    const int file = ::openat(fd, "Kivo3.ini", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    QVERIFY(file >= 0);
    ::close(file);
    ::close(fd);
}

// A folder's whole listing, as its read-ahead hands it to the walk; without the entries' types
// if they are to be left out, as some file systems do.
void listAhead(const QByteArray &folder, ListingAhead &ahead, bool typesLeftOut = false)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    struct stat st;
    char entries[4096];
    const long got = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
    QVERIFY(::fstat(fd, &st) == 0 && got > 0);
    ::close(fd);
    if (typesLeftOut) {
        for (long at = 0; at < got;) {
            auto *entry = reinterpret_cast<dirent64 *>(entries + at);
            entry->d_type = DT_UNKNOWN;
            at += entry->d_reclen;
        }
    }
    ahead = {st.st_dev, st.st_ino, std::string(entries, size_t(got))};
}

// Whether the kernel refuses to open a mount point below a folder (openat2, Linux 5.6).
bool kernelRefusesMountPoints(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV;
    const int probe = int(::syscall(SYS_openat2, fd, ".", &how, sizeof how));
    if (probe >= 0)
        ::close(probe);
    ::close(fd);
    return probe >= 0;
}

// Whether statx tells a mount point by its attribute here (Linux 5.8).
bool systemTellsMountPoints(const QByteArray &path)
{
    struct statx st;
    return ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0
            && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT);
}

// Which of some folders this process opened (or closed) since they were watched. fanotify says
// which process opened a folder: another program walking the same folders changes nothing here.
class OpenedFolders
{
public:
    OpenedFolders()
        : m_fd(::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC))
    { }
    ~OpenedFolders()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedFolders(const OpenedFolders &) = delete;
    OpenedFolders &operator=(const OpenedFolders &) = delete;

    // Whether folders can be watched here: fanotify needs root.
    bool available() const { return m_fd >= 0; }

    // `events`: FAN_CLOSE_NOWRITE counts the times it was closed after reading instead.
    bool watch(const QString &folder, uint64_t events = FAN_OPEN)
    {
        const QByteArray path = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
        if (m_fd < 0
            || ::fanotify_mark(m_fd, FAN_MARK_ADD | FAN_MARK_ONLYDIR, events | FAN_ONDIR, AT_FDCWD,
                               path.constData())
                    != 0)
            return false;
        m_folders.insert(path, folder);
        return true;
    }

    // How many times each watched folder was opened (or closed) so far.
    const QHash<QString, int> &openings()
    {
        alignas(fanotify_event_metadata) char events[16384];
        for (ssize_t got; (got = ::read(m_fd, events, sizeof events)) > 0;) {
            for (auto *event = reinterpret_cast<const fanotify_event_metadata *>(events);
                 FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
                if (event->fd < 0)
                    continue;
                char path[PATH_MAX];
                const QByteArray link = "/proc/self/fd/" + QByteArray::number(event->fd);
                const ssize_t size = ::readlink(link.constData(), path, sizeof path);
                if (event->pid == ::getpid() && size > 0)
                    ++m_openings[m_folders.value(QByteArray(path, size))];
                ::close(event->fd);
            }
        }
        return m_openings;
    }

private:
    int m_fd;
    QHash<QByteArray, QString> m_folders;
    QHash<QString, int> m_openings;
};

// Refuses every opening of one folder with EPERM, as a FUSE daemon or a security module may.
class RefusedFolder
{
public:
    explicit RefusedFolder(const QString &folder)
    {
        m_fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
        if (m_fd < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0
            || ::fanotify_mark(m_fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD,
                               QFile::encodeName(folder).constData())
                    != 0)
            return;
        m_thread = std::thread([this] { answer(); });
    }
    ~RefusedFolder()
    {
        if (m_thread.joinable()) {
            ::close(m_stop[1]);
            m_thread.join();
            ::close(m_stop[0]);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusedFolder(const RefusedFolder &) = delete;
    RefusedFolder &operator=(const RefusedFolder &) = delete;

    bool active() const { return m_thread.joinable(); }

private:
    void answer()
    {
        pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        while (::poll(waits, 2, -1) >= 0 && !(waits[1].revents & (POLLIN | POLLHUP))) {
            alignas(fanotify_event_metadata) char events[4096];
            ssize_t left = ::read(m_fd, events, sizeof events);
            for (auto *event = reinterpret_cast<const fanotify_event_metadata *>(events);
                 left > 0 && FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                const fanotify_response response {event->fd, FAN_DENY};
                (void)!::write(m_fd, &response, sizeof response);
                ::close(event->fd);
            }
        }
    }

    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

// Walk after walk over the drives, at most `most` of them: the folders found, each holding the
// file as the later steps see it, and every folder entered.
void walkAll(const FolderDrives &drives, ReadAhead::Mode mode, qsizetype most, QStringList &finds,
             QStringList &entered)
{
    search::ListeDossiers found;
    RecordingProgress progress;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress, mode);
    QString racine = QStringLiteral(" :");
    while (finds.size() < most && walk.parcourirMachine(drives.lecteurs(), racine)) {
        const QString folder = found.Strings(found.Count() - 1);
        QVERIFY2(platform::fileExists(folder + "Kivo3.ini"), qPrintable(folder));
        finds << folder;
    }
    entered = progress.folders;
}

} // namespace

class TestWalk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void successiveWalks_data();
    void successiveWalks();
    void showsEachFolderBeforeItsSubFolders();
    void acceptedFolderShownButNotFoundAgain();
    void foldersNamedAlikeButForLetterCase();
    void mountPointNotEntered_data();
    void mountPointNotEntered();
    void refusedFolderLeavesMountPointsUnopened();
    void readAheadOpensOnlyWhatTheWalkEnters_data();
    void readAheadOpensOnlyWhatTheWalkEnters();
    void readAheadWithoutThreads();
    void listingAheadOnlyForItsOwnFolder_data();
    void listingAheadOnlyForItsOwnFolder();
    void folderEnteredUnopenedThenReplaced();
    void readAheadHandsOverWholeListingsOnly();
    void unlistableSubFolderLeft();
    void boundaries_data();
    void boundaries();
    void manyFoldersReadAheadInAnyOrder();
    void readAheadInDiskOrderHandsListingsToTheirFolders();
    void listingsBesideTheWalkGoToTheirFolders();
    void listingBesideTheWalkNotKeptWhileItGoesDown();
    void folderListedBesideTheWalkHasItsSubFoldersReadAhead();
    void listingsBesideTheWalkHeldToFourMegabytes();
    void folderListedButNotEnterable();
};

void TestWalk::successiveWalks_data()
{
    // Letter and type of each drive folder, and "@" before a folder that is an automount point.
    QTest::addColumn<QString>("drives");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("finds"); // the folders found by walk after walk
    QTest::addColumn<bool>("enters"); // whether the walks enter a folder at all

    QTest::newRow("file in a drive's root")
            << "C3" << QStringList {"C/Kivo3.ini", "C/sub/"} << QStringList {"C/"} << true;
    QTest::newRow("lower letter first, then the next")
            << "C3 D3" << QStringList {"D/x/Kivo3.ini", "C/deep/er/Kivo3.ini"}
            << QStringList {"C/deep/er/", "D/x/"} << true;
    QTest::newRow("three finds, then nothing")
            << "C3 D3 E3" << QStringList {"C/Kivo3.ini", "D/a/Kivo3.ini", "E/b/c/Kivo3.ini"}
            << QStringList {"C/", "D/a/", "E/b/c/"} << true;
    QTest::newRow("a folder before its own sub-folder")
            << "C3" << QStringList {"C/a/Kivo3.ini", "C/a/b/Kivo3.ini"}
            << QStringList {"C/a/", "C/a/b/"} << true;
    QTest::newRow("no fixed drive: nothing walked")
            << "E2" << QStringList {"E/Kivo3.ini"} << QStringList {} << false;
    QTest::newRow("removable, network, optical and RAM drives skipped")
            << "C2 D4 E5 F6 G1 H0" << QStringList {"C/Kivo3.ini", "D/Kivo3.ini", "E/Kivo3.ini",
                                                   "F/Kivo3.ini", "G/Kivo3.ini", "H/Kivo3.ini"}
            << QStringList {} << false;
    QTest::newRow("zero-byte file found")
            << "C3" << QStringList {"C/a/Kivo3.ini="} << QStringList {"C/a/"} << true;
    QTest::newRow("FIFO and folder named like the file are not matches")
            << "C3" << QStringList {"C/s/Kivo3.ini|", "C/d/Kivo3.ini/"} << QStringList {} << true;
    QTest::newRow("link to a file counts as the file")
            << "C3"
            << QStringList {"C/real/x/", "C/l/Kivo3.ini->C/real/target.ini", "C/real/target.ini"}
            << QStringList {"C/l/"} << true;
    QTest::newRow("hidden sub-folders walked")
            << "C3" << QStringList {"C/.cache/k/Kivo3.ini"} << QStringList {"C/.cache/k/"} << true;
    QTest::newRow("link to a folder not entered")
            << "C3 D3" << QStringList {"C/link->D/inside", "D/inside/Kivo3.ini"}
            << QStringList {"D/inside/"} << true;
    QTest::newRow("automount point not entered")
            << "C3 @C/nas"
            << QStringList {"C/nas/Kivo3.ini", "C/nas/sub/Kivo3.ini", "C/z/Kivo3.ini"}
            << QStringList {"C/z/"} << true;
    QTest::newRow("letter case of names matters here")
            << "C3" << QStringList {"C/a/kivo3.ini", "C/b/KIVO3.INI"} << QStringList {} << true;
}

void TestWalk::successiveWalks()
{
    QFETCH(QString, drives);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, finds);
    QFETCH(bool, enters);

    QTemporaryDir dir;
    build(dir.path(), tree);
    FolderDrives table;
    for (const QString &drive : drives.split(u' ')) {
        if (drive.startsWith(u'@')) {
            table.table.addAutomountPoint(dir.path() + "/" + drive.mid(1) + "/");
            continue;
        }
        QDir().mkpath(dir.path() + "/" + drive.at(0));
        table.add(drive.at(0), drive.mid(1).toInt(), dir.path() + "/" + drive.at(0));
    }

    search::ListeDossiers found;
    RecordingProgress progress;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress);
    QString racine = QStringLiteral(" :");
    QStringList got;
    bool entered = false; // the field written by any walk, the last one that finds nothing too
    for (int i = 0; i <= finds.size(); ++i) {
        progress.folders.clear();
        const bool walked = walk.parcourirMachine(table.lecteurs(), racine);
        entered = entered || !progress.folders.isEmpty();
        if (!walked)
            break;
        got << found.Strings(found.Count() - 1).mid(dir.path().size() + 1);
        // The field ends on the folder found.
        QCOMPARE(progress.folders.constLast(), found.Strings(found.Count() - 1));
    }
    QCOMPARE(got, finds);
    QCOMPARE(found.Count(), finds.size());
    QCOMPARE(entered, enters);
    QCOMPARE(racine, QStringLiteral("Z:"));
}

void TestWalk::showsEachFolderBeforeItsSubFolders()
{
    QTemporaryDir dir;
    build(dir.path(), {"r/a/b/c/", "r/a/b2/", "r/x/", "r/file.txt", "r/x/Kivo3.ini/"});
    search::ListeDossiers found;
    RecordingProgress progress;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress);
    QVERIFY(!walk.parcourirDossier(dir.path() + "/r/"));

    const QString r = dir.path() + "/r/";
    QCOMPARE(progress.folders.first(), r);
    QCOMPARE(progress.folders.size(), 7); // r, a, b, c, b2, x and the folder named Kivo3.ini
    for (const QString &folder : std::as_const(progress.folders)) {
        QVERIFY(folder.endsWith(u'/'));
        const QString parent = folder.left(folder.chopped(1).lastIndexOf(u'/') + 1);
        if (folder != r)
            QVERIFY2(progress.folders.indexOf(parent) < progress.folders.indexOf(folder),
                     qPrintable(folder));
    }
    // Depth first: a's whole tree is walked before its next sibling.
    const qsizetype a = progress.folders.indexOf(r + "a/");
    const qsizetype x = progress.folders.indexOf(r + "x/");
    const qsizetype c = progress.folders.indexOf(r + "a/b/c/");
    QVERIFY(a < x ? c < x : c > x);
}

void TestWalk::acceptedFolderShownButNotFoundAgain()
{
    QTemporaryDir dir;
    build(dir.path(), {"C/Jeu/Kivo3.ini", "C/Jeu/sous/Kivo3.ini"});
    FolderDrives table;
    table.add(u'C', DRIVE_FIXED, dir.path() + "/C");
    search::ListeDossiers found;
    found.Add(dir.path() + "/C/Jeu/"); // chosen by hand
    RecordingProgress progress;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress);
    QString racine = QStringLiteral(" :");

    QVERIFY(walk.parcourirMachine(table.lecteurs(), racine));
    QVERIFY(progress.folders.contains(dir.path() + "/C/Jeu/"));
    QCOMPARE(found.Count(), 2);
    QCOMPARE(found.Strings(1), dir.path() + "/C/Jeu/sous/");
}

void TestWalk::foldersNamedAlikeButForLetterCase()
{
    QTemporaryDir dir;
    build(dir.path(), {"a/Jeu/Kivo3.ini", "a/jeu/Kivo3.ini"});
    search::ListeDossiers found;
    RecordingProgress progress;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress);

    // Two folders, in the order the file system lists them.
    QVERIFY(walk.parcourirDossier(dir.path() + "/a/"));
    QVERIFY(walk.parcourirDossier(dir.path() + "/a/"));
    QVERIFY(!walk.parcourirDossier(dir.path() + "/a/"));
    QStringList got = {found.Strings(0), found.Strings(1)};
    got.sort();
    QCOMPARE(got, (QStringList {dir.path() + "/a/Jeu/", dir.path() + "/a/jeu/"}));
}

void TestWalk::mountPointNotEntered_data()
{
    QTest::addColumn<bool>("bound"); // a folder of the same file system, bound there
    QTest::newRow("another file system") << false;
    // Only the mount point's own attribute tells it: its device is the drive's.
    QTest::newRow("a folder of the same one") << true;
}

void TestWalk::mountPointNotEntered()
{
    QFETCH(bool, bound);
    QTemporaryDir dir;
    build(dir.path(), {"C/other-fs/", "C/after/", "D/elsewhere/Kivo3.ini"});
    const QByteArray mountPoint = QFile::encodeName(dir.path() + "/C/other-fs");
    const QByteArray elsewhere = QFile::encodeName(dir.path() + "/D/elsewhere");
    if ((bound ? ::mount(elsewhere.constData(), mountPoint.constData(), nullptr, MS_BIND, nullptr)
               : ::mount("kivo3-test", mountPoint.constData(), "tmpfs", 0, nullptr))
        != 0)
        QSKIP("cannot mount a file system here to stand for another disk");
    auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    if (!bound)
        build(dir.path(), {"C/other-fs/Kivo3.ini"});

    search::ListeDossiers found;
    RecordingProgress progress;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress);
    QVERIFY(!walk.parcourirDossier(dir.path() + "/C/"));
    QVERIFY(!progress.folders.contains(dir.path() + "/C/other-fs/"));
    QVERIFY(progress.folders.contains(dir.path() + "/C/after/"));
}

void TestWalk::refusedFolderLeavesMountPointsUnopened()
{
    QTemporaryDir dir;
    build(dir.path(), {"D/refused/inner/Kivo3.ini", "D/open/", "C/other-fs/", "C/after/"});
    const QByteArray mountPoint = QFile::encodeName(dir.path() + "/C/other-fs");
    if (::mount("kivo3-test", mountPoint.constData(), "tmpfs", 0, nullptr) != 0)
        QSKIP("cannot mount a file system here to stand for another disk");
    auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    OpenedFolders opens;
    if (!opens.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    QVERIFY(opens.watch(dir.path() + "/C/other-fs"));
    const RefusedFolder refused(dir.path() + "/D/refused");
    if (!refused.active())
        QSKIP("fanotify cannot refuse an opening here (a kernel without permission events)");

    // A walk meets one folder that refuses to open: it is shown and left.
    for (const QString drive : {"D", "C"}) {
        search::ListeDossiers found;
        RecordingProgress progress;
        search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress,
                                     ReadAhead::Mode::Off);
        QVERIFY(!walk.parcourirDossier(dir.path() + "/" + drive + "/"));
        QStringList expected = drive == "D" ? QStringList {"D/", "D/open/", "D/refused/"}
                                            : QStringList {"C/", "C/after/"};
        for (QString &folder : progress.folders)
            folder = folder.mid(dir.path().size() + 1);
        progress.folders.sort();
        QCOMPARE(progress.folders, expected);
    }
    // Walks after it still have the kernel refuse mount points without opening them: opening
    // the root of a dead network mount blocks.
    QCOMPARE(opens.openings().keys(), QStringList());
}

void TestWalk::readAheadOpensOnlyWhatTheWalkEnters_data()
{
    QTest::addColumn<ReadAhead::Mode>("mode");
    QTest::newRow("ahead of the walk") << ReadAhead::Mode::Always;
    QTest::newRow("beside the walk") << ReadAhead::Mode::OnOtherCores;
}

// The read-ahead opens no folder that the walk would not enter: no automount point, no mount
// point, no folder behind a link.
void TestWalk::readAheadOpensOnlyWhatTheWalkEnters()
{
    QFETCH(ReadAhead::Mode, mode);
    QTemporaryDir dir;
    build(dir.path(),
          {"C/a/b/c/", "C/a/b2/", "C/e/f/", "C/nas/x/", "C/other-fs/", "C/link->D/target",
           "D/target/inner/"});
    const QByteArray mountPoint = QFile::encodeName(dir.path() + "/C/other-fs");
    const bool mounted = ::mount("kivo3-test", mountPoint.constData(), "tmpfs", 0, nullptr) == 0;
    auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    if (mounted)
        build(dir.path(), {"C/other-fs/inside/"});
    OpenedFolders opens;
    if (!opens.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    QDirIterator folders(dir.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        QVERIFY(opens.watch(folders.next() + "/"));

    // At the last folder, the walk waits until the read-ahead has read every other one (each
    // folder is then opened twice), so that it has had every chance to read what it should not.
    // Not asserted: fanotify merges two openings that follow each other into one event. Beside
    // the walk, only sub-folders of the folders the walk is in are read, and they are done by
    // the time the walk ends.
    class WaitingProgress : public RecordingProgress
    {
    public:
        std::function<void()> atLast;
        void entered(std::string_view folder) override
        {
            RecordingProgress::entered(folder);
            if (folders.size() == 7)
                atLast();
        }
    } progress;
    progress.atLast = [&] {
        if (mode == ReadAhead::Mode::Always)
            (void)QTest::qWaitFor(
                    [&] {
                        const QHash<QString, int> &openings = opens.openings();
                        return std::all_of(
                                progress.folders.cbegin() + 1, progress.folders.cend(),
                                [&](const QString &f) { return openings.value(f) >= 2; });
                    },
                    2000);
    };
    FolderDrives drives;
    drives.add(u'C', DRIVE_FIXED, dir.path() + "/C");
    drives.table.addAutomountPoint(dir.path() + "/C/nas/");
    search::ListeDossiers found;
    {
        search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress, mode);
        QString racine = QStringLiteral(" :");
        QVERIFY(!walk.parcourirMachine(drives.lecteurs(), racine));
    } // the read-ahead's threads are done

    QStringList opened = opens.openings().keys();
    for (const QString &folder : std::as_const(progress.folders))
        opened.removeAll(folder);
    QCOMPARE(opened, QStringList());
    QCOMPARE(progress.folders.size(), 7); // C and a, b, c, b2, e, f below it
}

// A read-ahead that cannot start its threads is left out: the walk goes on and finds the same.
void TestWalk::readAheadWithoutThreads()
{
    QTemporaryDir dir;
    build(dir.path(), {"C/a/b/c/", "C/a/d/Kivo3.ini", "C/e/f/", "C/e/Kivo3.ini"});
    QByteArray outputs[2];
    for (const bool threads : {true, false}) {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!threads) {
            environment.insert("LD_PRELOAD", KIVO3_SHIM);
            environment.insert("KIVO3_SHIM_REFUSE_THREADS", dir.path()); // there all along
            environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
        }
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationDirPath() + "/kivo3-probe",
                    {"walk", dir.path() + "/C/", "always"});
        QVERIFY(probe.waitForFinished(30000));
        outputs[threads] = probe.readAllStandardOutput();
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
                 probe.readAllStandardError().constData());
    }
    QVERIFY2(outputs[0].count("found ") == 2, outputs[0].constData());
    QCOMPARE(outputs[0], outputs[1]);
}

void TestWalk::listingAheadOnlyForItsOwnFolder_data()
{
    QTest::addColumn<QString>("inItsPlace");
    QTest::addColumn<bool>("subFolder");
    QTest::addColumn<bool>("typesLeftOut");
    QTest::addColumn<bool>("holds");
    QTest::addColumn<int>("openings");

    // Read ahead before the file came: the walk takes that listing and does not read again. A
    // folder without sub-folders is not even opened.
    QTest::newRow("the same folder: its listing ahead stands") << "" << true << false << false << 1;
    QTest::newRow("the same folder, no sub-folder: not opened")
            << "" << false << false << false << 0;
    QTest::newRow("the same folder, types left out: opened to look")
            << "" << true << true << false << 1;
    QTest::newRow("a folder put in its place: read again")
            << "folder" << true << false << true << 1;
    QTest::newRow("a folder put in its place, no sub-folder: read again")
            << "folder" << false << false << true << 1;
    QTest::newRow("a link put in its place: not entered")
            << "link" << false << false << false << -1;
    QTest::newRow("the same folder mounted on itself: not entered")
            << "mount" << false << false << false << -1;
}

void TestWalk::listingAheadOnlyForItsOwnFolder()
{
    QFETCH(QString, inItsPlace);
    QFETCH(bool, subFolder);
    QFETCH(bool, typesLeftOut);
    QFETCH(bool, holds);
    QFETCH(int, openings);

    QTemporaryDir dir;
    build(dir.path(), {subFolder ? "C/a/sub/" : "C/a/", "C/a/file.txt"});
    const QByteArray a = QFile::encodeName(dir.path() + "/C/a");
    ListingAhead ahead;
    listAhead(a, ahead, typesLeftOut);
    const bool mounted = inItsPlace == "mount"
            && ::mount(a.constData(), a.constData(), nullptr, MS_BIND, nullptr) == 0;
    auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(a.constData(), MNT_DETACH);
    });
    if (inItsPlace == "mount" && !mounted)
        QSKIP("a folder cannot be mounted here: this needs root");
    if (inItsPlace == "mount" && !kernelRefusesMountPoints(QFile::encodeName(dir.path()))
        && !systemTellsMountPoints(QFile::encodeName(dir.path() + "/C/a")))
        QSKIP("this system cannot tell a mount point of the same file system apart");
    if (inItsPlace == "link" || inItsPlace == "folder") {
        QVERIFY(::rename(a.constData(), (a + "-old").constData()) == 0);
        if (inItsPlace == "link")
            build(dir.path(), {"C/a->C/a-old"});
        else
            build(dir.path(), {"C/a/"});
    }
    writeFile(dir.path() + "/C/a/Kivo3.ini");
    OpenedFolders opens;
    if (!opens.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    QVERIFY(opens.watch(dir.path() + "/C/a/"));

    WalkFolder root, child;
    QCOMPARE(root.open(QFile::encodeName(dir.path() + "/C/").constData()), WalkFolder::Opened::Yes);
    if (inItsPlace == "link" || inItsPlace == "mount") {
        QCOMPARE(child.open(root, "a", &ahead), WalkFolder::Opened::System);
        return;
    }
    QCOMPARE(child.open(root, "a", &ahead), WalkFolder::Opened::Yes);
    QCOMPARE(child.holdsFile("Kivo3.ini"), holds);
    QCOMPARE(child.nextFolder() != nullptr, subFolder && inItsPlace.isEmpty());
    QCOMPARE(opens.openings().value(dir.path() + "/C/a/"), openings);
}

// A folder entered from its listing ahead without being opened, then replaced before the walk
// looks at the file it lists: the folder put in its place is read as the walk would read it.
void TestWalk::folderEnteredUnopenedThenReplaced()
{
    QTemporaryDir dir;
    build(dir.path(), {"C/a/Kivo3.ini"});
    const QByteArray a = QFile::encodeName(dir.path() + "/C/a");
    ListingAhead ahead;
    listAhead(a, ahead);

    WalkFolder root, child;
    QCOMPARE(root.open(QFile::encodeName(dir.path() + "/C/").constData()), WalkFolder::Opened::Yes);
    QCOMPARE(child.open(root, "a", &ahead), WalkFolder::Opened::Yes);
    QVERIFY(::rename(a.constData(), (a + "-old").constData()) == 0);
    build(dir.path(), {"C/a/sub/", "C/a/Kivo3.ini"});
    QVERIFY(child.holdsFile("Kivo3.ini"));
    QCOMPARE(child.nextFolder(), "sub");
    QCOMPARE(child.nextFolder(), nullptr);
}

// A listing is handed to the walk only when the read-ahead read all of it: a folder larger than
// one read is listed by the walk itself.
void TestWalk::readAheadHandsOverWholeListingsOnly()
{
    QTemporaryDir dir;
    for (int i = 0; i < 3000; ++i)
        writeFile(dir.path()
                  + QStringLiteral("/C/big/a-file-with-a-rather-long-name-%1.dat").arg(i));
    build(dir.path(), {"C/big/Kivo3.ini", "C/small/Kivo3.ini"});
    OpenedFolders closed;
    if (!closed.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    for (const char *folder : {"/C/big/", "/C/small/"})
        QVERIFY(closed.watch(dir.path() + folder, FAN_CLOSE_NOWRITE));

    const std::string rootPath = QFile::encodeName(dir.path() + "/C/").toStdString();
    WalkFolder root;
    QCOMPARE(root.open(rootPath.c_str()), WalkFolder::Opened::Yes);
    ReadAhead readAhead(ReadAhead::Mode::Always);
    readAhead.begin(root, rootPath, [](const std::string &) { return true; });
    readAhead.announce(root, rootPath, {});
    QTRY_VERIFY(closed.openings().size() == 2);

    // Taken in the walk's order, which is the system's.
    std::map<std::string, ListingAhead> taken;
    unsigned index = 0;
    while (const char *name = root.nextFolder()) {
        std::string order;
        ReadAhead::orderKey(order, index++);
        taken[name] = readAhead.take(order);
    }
    QVERIFY(taken.at("big").entries.empty());
    QVERIFY(!taken.at("small").entries.empty());
    WalkFolder small;
    QCOMPARE(small.open(root, "small", &taken.at("small")), WalkFolder::Opened::Yes);
    QVERIFY(small.holdsFile("Kivo3.ini"));
    readAhead.end();
}

void TestWalk::unlistableSubFolderLeft()
{
    if (!canDropPrivileges())
        QSKIP("cannot drop to the user nobody here: root lists every folder");
    QTemporaryDir dir;
    build(dir.path(), {"C/closed/inner/Kivo3.ini", "C/open/sub/"});
    QFile::setPermissions(dir.path(),
                          QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther);
    QFile::setPermissions(dir.path() + "/C/closed", QFileDevice::Permissions());
    // Open again, or a user other than root could not remove the temporary folder.
    auto reopen = qScopeGuard([&] {
        QFile::setPermissions(dir.path() + "/C/closed",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    const QByteArray out = runUnprivileged(QCoreApplication::applicationDirPath() + "/kivo3-probe",
                                           {"walk", dir.path() + "/C/"});
    const QString c = dir.path() + "/C/";
    QVERIFY2(out.contains(("entered " + c + "closed/\n").toUtf8()), out.constData());
    QVERIFY(!out.contains("closed/inner"));
    // The walk goes on with the sibling.
    QVERIFY2(out.contains(("entered " + c + "open/sub/\n").toUtf8()), out.constData());
    QVERIFY(!out.contains("found"));
}

void TestWalk::boundaries_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("finds");

    QTest::newRow("nested btrfs subvolume not entered") << "btrfs" << QStringList {"C/beside/"};
    QTest::newRow("dangling link named like the file") << "dangling" << QStringList {"C/real/"};
    QTest::newRow("folder name that is not text") << "bytes" << QStringList {"D/later/"};
    QTest::newRow("chain deeper than the system opens") << "chain" << QStringList {"D/"};
    // Each level shared beside the walk would hold a descriptor of its own.
    QTest::newRow("deep chain with a sibling at each level")
            << "comb" << QStringList {"C/" + QStringLiteral("a/").repeated(ChainWithSiblings)};
    QTest::newRow("listing larger than the read buffer")
            << "large" << QStringList {"C/big/", "C/big/zz-last/"};
}

// The walk's finds, walk after walk, and the property every find must hold: the presence test
// that the later steps make on its file agrees with the walk.
void TestWalk::boundaries()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, finds);

    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + "/C");
    QDir().mkpath(root + "/D");
    // The walk's own limit on descriptors, to which it raises a desktop's usual one.
    rlimit limit {};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
    const rlimit saved = limit;
    auto restoreLimit = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    if ((fixture == "chain" || fixture == "comb")
        && limit.rlim_max < platform::DescriptorsForDeepWalks)
        QSKIP("a walk this deep needs more open files than this system allows");
    limit.rlim_cur = std::min<rlim_t>(platform::DescriptorsForDeepWalks, limit.rlim_max);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
    bool mounted = false;
    auto removeAll = qScopeGuard([&] {
        if (mounted)
            run("umount", {"-l", root + "/C"});
        run("rm", {"-rf", root + "/C", root + "/D"});
    });

    if (fixture == "btrfs") {
        if (QStandardPaths::findExecutable("mkfs.btrfs").isEmpty())
            QSKIP("mkfs.btrfs is missing (Debian's btrfs-progs)");
        const QString image = root + "/btrfs.img";
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(128 << 20));
        file.close();
        QVERIFY(run("mkfs.btrfs", {"-q", "-f", image}));
        mounted = run("mount", {"-o", "loop", image, root + "/C"});
        if (!mounted)
            QSKIP("this kernel cannot mount a btrfs image here");
        QVERIFY(run("btrfs", {"-q", "subvolume", "create", root + "/C/sub"}));
        build(root, {"C/sub/Kivo3.ini", "C/sub/deeper/Kivo3.ini", "C/beside/Kivo3.ini"});
        QVERIFY(run("btrfs", {"-q", "subvolume", "snapshot", root + "/C/sub", root + "/C/snap"}));
    } else if (fixture == "dangling") {
        build(root, {"C/dangling/Kivo3.ini->C/nowhere", "C/real/Kivo3.ini"});
    } else if (fixture == "bytes") {
        const QByteArray bad = QFile::encodeName(root) + "/C/ancien\xe9";
        QVERIFY(::mkdir(bad.constData(), 0755) == 0);
        const int fd = ::open((bad + "/Kivo3.ini").constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0 && ::write(fd, "x", 1) == 1);
        ::close(fd);
        build(root, {"D/later/Kivo3.ini"});
    } else if (fixture == "chain") {
        buildChain(root + "/C", PATH_MAX / 2 + 10);
        build(root, {"D/Kivo3.ini"});
    } else if (fixture == "comb") {
        buildChain(root + "/C", ChainWithSiblings, true);
    } else if (fixture == "large") {
        for (int i = 0; i < 3000; ++i)
            writeFile(root + QStringLiteral("/C/big/a-file-with-a-rather-long-name-%1.dat").arg(i));
        build(root, {"C/big/Kivo3.ini", "C/big/zz-last/Kivo3.ini"});
    }

    FolderDrives drives;
    drives.add(u'C', DRIVE_FIXED, root + "/C");
    drives.add(u'D', DRIVE_FIXED, root + "/D");
    const ReadAhead::Mode modes[] = {ReadAhead::Mode::Off, ReadAhead::Mode::Always,
                                     ReadAhead::Mode::OnOtherCores};
    QStringList entered[3];
    for (int i = 0; i < 3; ++i) {
        QStringList got;
        walkAll(drives, modes[i], finds.size() + 1, got, entered[i]);
        for (QString &folder : got)
            folder.remove(0, root.size() + 1);
        QCOMPARE(got, finds);
        QCOMPARE(entered[i], entered[0]);
    }

    qsizetype longest = 0;
    for (const QString &folder : std::as_const(entered[0]))
        longest = std::max(longest, QFile::encodeName(folder).size());
    if (fixture == "chain") {
        // Walked down to the bound, and not past it.
        QVERIFY2(longest > PATH_MAX - 100, qPrintable(QString::number(longest)));
        QVERIFY(longest + qsizetype(strlen("Kivo3.ini")) < PATH_MAX);
    }
    if (fixture == "bytes")
        QVERIFY(entered[0].contains(root + QStringLiteral("/C/ancien\uFFFD/")));
}

// The read-ahead, in the walk's order or in the disk's, or beside the walk on another core,
// changes nothing of what the walk enters, in what order, and finds, over a tree of many
// folders made in another order than the walk's, one of them listed in several reads.
void TestWalk::manyFoldersReadAheadInAnyOrder()
{
    QTemporaryDir dir;
    QStringList tree;
    for (int a = 7; a >= 0; --a) {
        for (int b = 0; b < 8; ++b) {
            for (int c = 7; c >= 0; --c) {
                const QString folder = QStringLiteral("C/a%1/.b%2/c%3/").arg(a).arg(b).arg(c);
                tree << (((a * 64 + b * 8 + c) % 37 == 0) ? folder + "Kivo3.ini" : folder);
            }
        }
        tree << QStringLiteral("C/a%1/Kivo3.ini=").arg(a);
    }
    for (int i = 0; i < 3000; ++i)
        tree << QStringLiteral("C/a3/.b5/a-file-with-a-rather-long-name-%1.dat").arg(i);
    tree << "C/a3/.b5/zz-last/Kivo3.ini";
    build(dir.path(), tree);
    FolderDrives drives;
    drives.add(u'C', DRIVE_FIXED, dir.path() + "/C");

    QStringList finds[4], entered[4];
    const ReadAhead::Mode modes[] = {ReadAhead::Mode::Off, ReadAhead::Mode::Always,
                                     ReadAhead::Mode::AlwaysInDiskOrder,
                                     ReadAhead::Mode::OnOtherCores};
    for (int i = 0; i < 4; ++i)
        walkAll(drives, modes[i], 100, finds[i], entered[i]);
    QCOMPARE(finds[0].size(), 8 + 14 + 1);
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(finds[i], finds[0]);
        QCOMPARE(entered[i], entered[0]);
    }
}

// In the disk's order, each listing read ahead still goes to its own folder when the walk
// comes to it.
void TestWalk::readAheadInDiskOrderHandsListingsToTheirFolders()
{
    QTemporaryDir dir;
    QStringList tree;
    for (int a = 0; a < 4; ++a) {
        for (int b = 15; b >= 0; --b)
            tree << QStringLiteral("C/a%1/b%2/").arg(a).arg(b);
    }
    build(dir.path(), tree);
    OpenedFolders closed;
    if (!closed.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    QDirIterator folders(dir.path() + "/C", QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        QVERIFY(closed.watch(folders.next(), FAN_CLOSE_NOWRITE));

    const std::string rootPath = QFile::encodeName(dir.path() + "/C/").toStdString();
    WalkFolder root;
    QCOMPARE(root.open(rootPath.c_str()), WalkFolder::Opened::Yes);
    ReadAhead readAhead(ReadAhead::Mode::AlwaysInDiskOrder);
    readAhead.begin(root, rootPath, [](const std::string &) { return true; });
    readAhead.announce(root, rootPath, {});
    QTRY_COMPARE(closed.openings().size(), 4 + 64); // every folder read ahead

    // Taken as the walk takes them, in its order, which is the system's. Another process that
    // lists these folders may have made the wait above end early: a listing not read yet is
    // none, never another folder's.
    int handed = 0;
    auto check = [&](const ListingAhead &listing, const std::string &path) {
        if (listing.entries.empty())
            return true;
        ++handed;
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && listing.inode == st.st_ino;
    };
    unsigned a = 0;
    while (const char *name = root.nextFolder()) {
        std::string order;
        ReadAhead::orderKey(order, a++);
        const std::string path = rootPath + name + '/';
        const ListingAhead listing = readAhead.take(order);
        QVERIFY2(check(listing, path), path.c_str());
        WalkFolder child;
        QCOMPARE(child.open(root, name, &listing), WalkFolder::Opened::Yes);
        unsigned b = 0;
        while (const char *sub = child.nextFolder()) {
            std::string subOrder = order;
            ReadAhead::orderKey(subOrder, b++);
            QVERIFY2(check(readAhead.take(subOrder), path + sub + '/'), sub);
        }
    }
    QVERIFY(handed > 0);
    readAhead.end();
}

// Beside the walk, the folders listed on another core go to their own folders as the walk takes
// them, at every level, whether listed before the walk came, while it takes them, or by the walk
// itself.
void TestWalk::listingsBesideTheWalkGoToTheirFolders()
{
    QTemporaryDir dir;
    QStringList tree;
    // Half of the folders have one sub-folder only, which they leave to the walk, and the walk
    // goes down into none of the leaves beside them.
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < (a % 2 ? 1 : 8); ++b)
            tree << QStringLiteral("C/a%1/b%2/file").arg(a).arg(b);
        tree << QStringLiteral("C/leaf%1/file").arg(a);
    }
    build(dir.path(), tree);
    OpenedFolders closed;
    if (!closed.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    QDirIterator folders(dir.path() + "/C", QDir::Dirs | QDir::NoDotAndDotDot);
    while (folders.hasNext())
        QVERIFY(closed.watch(folders.next(), FAN_CLOSE_NOWRITE));

    const std::string rootPath = QFile::encodeName(dir.path() + "/C/").toStdString();
    for (const bool waited : {true, false}) {
        WalkFolder root;
        QCOMPARE(root.open(rootPath.c_str()), WalkFolder::Opened::Yes);
        ReadAhead readAhead(ReadAhead::Mode::OnOtherCores);
        readAhead.begin(root, rootPath, [](const std::string &) { return true; });
        readAhead.announce(root, rootPath, {});
        if (waited)
            QTRY_COMPARE(closed.openings().size(), 16); // the root's, listed beside the walk

        int handed = 0, walked = 0;
        // The listing taken for the folder at that path, which the walk then enters.
        auto enter = [&](WalkFolder &parent, const char *name, const std::string &path,
                         const std::string &order, WalkFolder &child) {
            ++walked;
            const ListingAhead listing = readAhead.take(order);
            struct stat st;
            if (!listing.entries.empty()) {
                ++handed;
                QVERIFY2(::stat(path.c_str(), &st) == 0 && listing.inode == st.st_ino, name);
            }
            QCOMPARE(child.open(parent, name, &listing), WalkFolder::Opened::Yes);
            readAhead.announce(child, path, order);
        };
        unsigned a = 0;
        while (const char *name = root.nextFolder()) {
            std::string order;
            ReadAhead::orderKey(order, a++);
            const std::string path = rootPath + name + '/';
            WalkFolder child;
            enter(root, name, path, order, child);
            unsigned b = 0;
            while (const char *sub = child.nextFolder()) {
                std::string subOrder = order;
                ReadAhead::orderKey(subOrder, b++);
                WalkFolder leaf;
                enter(child, sub, path + sub + '/', subOrder, leaf);
                QVERIFY(leaf.holdsFile("file"));
            }
        }
        QCOMPARE(walked, 16 + 4 * 8 + 4);
        if (waited)
            QVERIFY(handed > 0);
        readAhead.end();
    }
}

// A folder listed beside the walk while the walk goes down into another is listed again when
// the walk is back: a file that came meanwhile is found.
void TestWalk::listingBesideTheWalkNotKeptWhileItGoesDown()
{
    QTemporaryDir dir;
    build(dir.path(), {"C/a/b0/", "C/a/b1/", "C/m/n0/", "C/m/n1/", "C/z/y0/", "C/z/y1/"});
    OpenedFolders closed;
    if (!closed.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    const QString c = dir.path() + "/C/";
    for (const char *folder : {"a", "m", "z", "a/b0", "a/b1", "m/n0", "m/n1", "z/y0", "z/y1"})
        QVERIFY(closed.watch(c + folder, FAN_CLOSE_NOWRITE));

    const std::string rootPath = QFile::encodeName(c).toStdString();
    WalkFolder root;
    QCOMPARE(root.open(rootPath.c_str()), WalkFolder::Opened::Yes);
    ReadAhead readAhead(ReadAhead::Mode::OnOtherCores);
    readAhead.begin(root, rootPath, [](const std::string &) { return true; });
    readAhead.announce(root, rootPath, {});
    QTRY_COMPARE(closed.openings().size(), 3); // the root's, listed beside the walk

    QStringList names; // in the walk's order
    while (const char *name = root.nextFolder())
        names << QString::fromUtf8(name);
    QCOMPARE(names.size(), 3);
    WalkFolder folders[3];
    auto enter = [&](int index, std::string &order) {
        ReadAhead::orderKey(order, unsigned(index));
        const ListingAhead listing = readAhead.take(order);
        QCOMPARE(folders[index].open(root, names[index].toUtf8().constData(), &listing),
                 WalkFolder::Opened::Yes);
    };
    // The walk goes down into the first; the file comes into the second meanwhile.
    std::string order;
    enter(0, order);
    readAhead.announce(folders[0], rootPath + names[0].toStdString() + '/', order);
    QTRY_COMPARE(closed.openings().size(), 5); // and the first one's, while the walk is there
    writeFile(c + names[1] + "/Kivo3.ini");
    order.clear();
    enter(1, order);
    QVERIFY(folders[1].holdsFile("Kivo3.ini"));
    // Back, the other core lists what is left again.
    QTRY_COMPARE(closed.openings().value(c + names[2]), 2);
    readAhead.end();
}

// A folder whose listing the walk took from another core, not from a read ahead of the disk,
// still has its sub-folders read ahead once the disk is read.
void TestWalk::folderListedBesideTheWalkHasItsSubFoldersReadAhead()
{
    QTemporaryDir dir;
    build(dir.path(), {"C/a/b0/", "C/a/b1/", "C/a/b2/", "C/a/b3/"});
    OpenedFolders closed;
    if (!closed.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    for (int b = 0; b < 4; ++b)
        QVERIFY(closed.watch(dir.path() + QStringLiteral("/C/a/b%1").arg(b), FAN_CLOSE_NOWRITE));
    ListingAhead beside;
    listAhead(QFile::encodeName(dir.path() + "/C/a"), beside);

    const std::string rootPath = QFile::encodeName(dir.path() + "/C/").toStdString();
    WalkFolder root, a;
    QCOMPARE(root.open(rootPath.c_str()), WalkFolder::Opened::Yes);
    ReadAhead readAhead(ReadAhead::Mode::Always);
    readAhead.begin(root, rootPath, [](const std::string &) { return true; });
    std::string order;
    ReadAhead::orderKey(order, 0);
    QCOMPARE(a.open(root, "a", &beside), WalkFolder::Opened::Yes);
    readAhead.announce(a, rootPath + "a/", order);
    QTRY_COMPARE(closed.openings().size(), 4);
    readAhead.end();
}

// Folders listed beside a walk that does not come to take them wait in memory: at most 4 MB of
// them, each handed over when the walk comes to it.
void TestWalk::listingsBesideTheWalkHeldToFourMegabytes()
{
    OpenedFolders closed;
    if (!closed.available())
        QSKIP("the openings of a folder are told only to root here (fanotify)");
    // Each folder's listing nearly fills the walk's buffer, so that few are needed: 120 entries
    // of 256 bytes, and "." and "..".
    constexpr int Folders = 200, Files = 120;
    constexpr size_t ListingBytes = Files * 256 + 2 * 24;
    QTemporaryDir dir;
    const QByteArray c = QFile::encodeName(dir.path() + "/C/");
    QVERIFY(::mkdir(c.constData(), 0755) == 0);
    const std::string longName(230, 'n');
    for (int f = 0; f < Folders; ++f) {
        const QByteArray folder = c + QByteArray::number(1000 + f);
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        for (int i = 0; i < Files; ++i) {
            const QByteArray file = folder + '/' + QByteArray::number(100 + i) + longName.c_str();
            const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
    for (int f = 0; f < Folders; ++f)
        QVERIFY(closed.watch(QFile::decodeName(c) + QString::number(1000 + f), FAN_CLOSE_NOWRITE));

    const std::string rootPath = c.toStdString();
    WalkFolder root;
    QCOMPARE(root.open(rootPath.c_str()), WalkFolder::Opened::Yes);
    ReadAhead readAhead(ReadAhead::Mode::OnOtherCores);
    readAhead.begin(root, rootPath, [](const std::string &) { return true; });
    readAhead.announce(root, rootPath, {});
    // The other cores list until the listings fill 4 MB, then all wait. Each thread lists one
    // more as long as they fill less: at most one each past the cap (3 threads at most).
    auto listingThreadsAsleep = [] {
        QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
        bool any = false;
        while (tasks.hasNext()) {
            const QString task = tasks.next();
            if (readFile(task + "/comm").trimmed() != "kivo3-siblings")
                continue;
            any = true;
            // The state follows the name in parentheses.
            const QByteArray stat = readFile(task + "/stat");
            if (stat.mid(stat.lastIndexOf(')') + 2, 1) != "S")
                return false;
        }
        return any;
    };
    QTRY_VERIFY(listingThreadsAsleep());
    const qsizetype listed = closed.openings().size();
    const size_t most = 4 * 1024 * 1024 / ListingBytes;
    QVERIFY2(size_t(listed) > most && size_t(listed) <= most + 3,
             qPrintable(QString::number(listed)));

    // The walk lists the first ones itself and then takes every listing made.
    int handed = 0, index = 0;
    while (const char *name = root.nextFolder()) {
        std::string order;
        ReadAhead::orderKey(order, unsigned(index++));
        const ListingAhead listing = readAhead.take(order);
        WalkFolder child;
        QCOMPARE(child.open(root, name, &listing), WalkFolder::Opened::Yes);
        handed += !listing.entries.empty();
    }
    QCOMPARE(index, Folders);
    QCOMPARE(handed, listed);
    readAhead.end();
}

void TestWalk::folderListedButNotEnterable()
{
    if (!canDropPrivileges())
        QSKIP("cannot drop to the user nobody here: root enters every folder");
    QTemporaryDir dir;
    build(dir.path(), {"C/lu/Kivo3.ini", "C/lu/sub/", "C/ouvert/Kivo3.ini"});
    QFile::setPermissions(dir.path(),
                          QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther);
    // Mode 0444: its names can be read, but nothing in it can be opened.
    QFile::setPermissions(dir.path() + "/C/lu",
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    auto reopen = qScopeGuard([&] {
        QFile::setPermissions(dir.path() + "/C/lu",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    const QByteArray out = runUnprivileged(QCoreApplication::applicationDirPath() + "/kivo3-probe",
                                           {"walk", dir.path() + "/C/"});
    const QString c = dir.path() + "/C/";
    QVERIFY2(out.contains(("entered " + c + "lu/\n").toUtf8()), out.constData());
    QVERIFY2(!out.contains(("found " + c + "lu/").toUtf8()), out.constData());
    QVERIFY2(out.contains(("found " + c + "ouvert/ present\n").toUtf8()), out.constData());
}

QTEST_GUILESS_MAIN(TestWalk)
#include "tst_walk.moc"
