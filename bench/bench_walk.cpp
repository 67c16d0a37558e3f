// Times the walk for the configuration file as the main window runs it, live display of the
// folder included, against GNU find and fd (8 threads) on the same tree, the three interleaved in
// the same rounds: first with warm caches, then with cold ones (the system's caches dropped
// before each timed run, which needs root), then cold again with one core kept busy by another
// process for the whole of those rounds, as a desktop is never idle. The cold walk is also held
// against the disk's own floor: the read requests of a cold find of the tree at the rate the
// disk serves random 4 KiB reads sixteen at a time, and each program's processor time is
// reported: spread over every core the walk may use, a cold walk's own is the least time that
// walk could take, however fast the disk. Last, cold again on two simulated slow disks holding
// a smaller tree (root only): one whose reads each take 1.5 ms and overlap, and a 7200 rpm disk
// (bench/slowdisk.c, set up by bench/slowdisk.sh).
// Usage: bench_walk [--sample] [--walk-only] [--slow-only] [TREE_FOLDER [WARM_RUNS [COLD_RUNS
// [BUSY_COLD_RUNS]]]]
// --sample watches each cold walk every few milliseconds: the disk's reads in flight, whether the
// walk's thread waits on the disk, and the processor time of the read-ahead's threads (the
// watching's own counts in the walk's processor time).
// --walk-only leaves find and fd out of the cold rounds, to try a change of the walk quickly;
// --slow-only runs only the slow disks' rounds.
// The tree is built on the first run and kept: 200,000 leaf folders (some hidden) under 2,020
// others, 5 empty files in each leaf, and "Kivo3.ini" only in the folder the walk reaches last.
// The slow disks' image (/var/tmp/kivo3-bench-slow.img) holds a tenth of it: 20,000 leaves.

#include "app/Main_f.h"
#include "search/DriveSource.h"
#include "search/ListeDossiers.h"
#include "search/RechercheDisque.h"
#include "tests/TestSupport.h"
#include "vcl/Timer.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/aio_abi.h>
#include <map>
#include <random>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Top = 20, Middle = 100, SmallMiddle = 10, Leaves = 100, FilesPerLeaf = 5;

// The folder the walk enters last, which is where the file goes.
class LastFolder : public search::Progress
{
public:
    std::string last;
    long count = 0;
    void entered(std::string_view folder) override
    {
        last.assign(folder);
        ++count;
    }
};

// `middle` folders below each top one; the path of the folder holding the file, relative to the
// root, in `.complete`.
bool buildTree(const QString &root, int middle)
{
    const QByteArray base = QFile::encodeName(root);
    ::mkdir(base.constData(), 0755);
    char path[4096];
    for (int t = 0; t < Top; ++t) {
        for (int m = 0; m < middle; ++m) {
            std::snprintf(path, sizeof path, "%s/d%02d/e%03d", base.constData(), t, m);
            QDir().mkpath(QString::fromUtf8(path));
            for (int l = 0; l < Leaves; ++l) {
                // Every 25th leaf is hidden: the walk enters those too.
                std::snprintf(path, sizeof path, "%s/d%02d/e%03d/%s%03d", base.constData(), t, m,
                              l % 25 == 0 ? ".h" : "f", l);
                if (::mkdir(path, 0755) != 0)
                    return false;
                const size_t length = std::strlen(path);
                for (int f = 0; f < FilesPerLeaf; ++f) {
                    std::snprintf(path + length, sizeof path - length, "/file%d.dat", f);
                    const int fd = ::open(path, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    if (fd < 0)
                        return false;
                    ::close(fd);
                    path[length] = '\0';
                }
            }
        }
    }
    // Walk once without the file to learn which folder comes last, and plant it there.
    search::ListeDossiers none;
    LastFolder last;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), none, last);
    walk.parcourirDossier(root + u'/');
    std::printf("tree: %ld folders, %d files; the file goes in %s\n", last.count,
                Top * middle * Leaves * FilesPerLeaf, last.last.c_str());
    writeFile(QFile::decodeName(QByteArray::fromStdString(last.last)) + "Kivo3.ini", "");
    writeFile(root + "/.complete",
              QByteArray::fromStdString(last.last).mid(QFile::encodeName(root).size() + 1));
    return true;
}

// The folder holding the file, from the tree's marker (which an older benchmark wrote whole).
QString plantedFolder(const QString &root, const QString &marker)
{
    const QString folder = QString::fromUtf8(readFile(marker));
    return folder.startsWith(u'/') ? folder : root + u'/' + folder;
}

// Empties the system's caches of folders and files, as after a reboot; false when not allowed.
bool dropCaches()
{
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2 && control.flush();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// User and system time of this process (RUSAGE_SELF) or of the programs it has waited for
// (RUSAGE_CHILDREN), in seconds.
double processorSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The cores this process may run on.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The sysfs folder of the block device that holds a folder, or empty (a tmpfs, an overlay).
QString blockDeviceFolder(const QString &folder)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    const QString sys =
            QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    return QFile::exists(sys + "/stat") ? sys : QString();
}

// Read requests that the device has completed since it started.
long readRequests(const QString &device)
{
    if (device.isEmpty())
        return -1;
    return QString::fromLatin1(readFile(device + "/stat"))
            .simplified()
            .section(u' ', 0, 0)
            .toLong();
}

// Random 4 KiB reads per second that the disk serves sixteen at a time, with direct I/O on a
// file (of 1 GiB, written once and kept), for about that many seconds; 0 when not measured.
double randomReadsPerSecond(const QString &path, double seconds)
{
    constexpr long long Size = 1LL << 30;
    constexpr int Block = 4096, InFlight = 16;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || st.st_size != Size) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        // Not zeros, which a thin disk could keep without writing them.
        std::mt19937_64 random(42);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (long long written = 0; written < Size; written += chunk.size()) {
            for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
                const auto value = random();
                std::memcpy(chunk.data() + i, &value, 8);
            }
            if (file.write(chunk) != chunk.size())
                return 0;
        }
        file.close();
        ::sync();
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    aio_context_t context = 0;
    if (fd < 0 || ::syscall(SYS_io_setup, InFlight, &context) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    char *buffers = static_cast<char *>(std::aligned_alloc(Block, size_t(Block) * InFlight));
    std::mt19937_64 random(7);
    std::uniform_int_distribution<long long> block(0, Size / Block - 1);
    iocb requests[InFlight] {};
    auto submit = [&](int i) {
        iocb *request = &requests[i];
        *request = {};
        request->aio_data = uint64_t(i);
        request->aio_lio_opcode = IOCB_CMD_PREAD;
        request->aio_fildes = uint32_t(fd);
        request->aio_buf = uint64_t(reinterpret_cast<uintptr_t>(buffers + size_t(i) * Block));
        request->aio_nbytes = Block;
        request->aio_offset = block(random) * Block;
        return ::syscall(SYS_io_submit, context, 1L, &request) == 1;
    };
    int inFlight = 0;
    for (int i = 0; i < InFlight; ++i)
        inFlight += submit(i);
    long done = 0;
    QElapsedTimer clock;
    clock.start();
    io_event events[InFlight];
    while (inFlight > 0) {
        const long got = ::syscall(SYS_io_getevents, context, 1L, long(InFlight), events, nullptr);
        if (got <= 0)
            break;
        for (long e = 0; e < got; ++e) {
            --inFlight;
            if (events[e].res == Block)
                ++done;
            if (clock.nsecsElapsed() < seconds * 1e9)
                inFlight += submit(int(events[e].data));
        }
    }
    const double elapsed = clock.nsecsElapsed() / 1e9;
    ::syscall(SYS_io_destroy, context);
    std::free(buffers);
    ::close(fd);
    return done / elapsed;
}

// Runs the slow-disk script; false when it fails.
bool slowDisk(const QStringList &arguments)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(KIVO3_BENCH_SOURCE "/slowdisk.sh"), arguments);
    return script.waitForFinished(-1) && script.exitStatus() == QProcess::NormalExit
            && script.exitCode() == 0;
}

// The scratch folder of the slow disks, taken down after each disk and by a fatal error
// (bench/run.sh takes it down too, should the process be killed).
QString slowDiskScratch;
QtMessageHandler defaultHandler = nullptr;

void takeSlowDiskDown()
{
    if (!slowDiskScratch.isEmpty())
        slowDisk({"down", slowDiskScratch});
}

void fatalTakesSlowDiskDown(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg)
        takeSlowDiskDown();
    if (defaultHandler)
        defaultHandler(type, context, text);
}

// Watches the process every few milliseconds while a walk runs, from a thread of its own.
class Sampler
{
public:
    explicit Sampler(QString device) : m_device(std::move(device)) { }

    void start()
    {
        m_running = true;
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_running = false;
        m_thread.join();
    }
    QString summary() const
    {
        long readAheadTicks = 0;
        for (const auto &[tid, ticks] : m_readAheadTicks)
            readAheadTicks += ticks;
        return QStringLiteral(
                       "reads in flight %1 on average (%2 samples); walk's thread waiting on "
                       "the disk in %3 % of them; read-ahead threads %4 s of processor")
                .arg(m_samples ? double(m_inflight) / m_samples : 0.0, 0, 'f', 1)
                .arg(m_samples)
                .arg(m_samples ? 100.0 * m_walkWaiting / m_samples : 0.0, 0, 'f', 0)
                .arg(double(readAheadTicks) / double(::sysconf(_SC_CLK_TCK)), 0, 'f', 2);
    }

private:
    void run()
    {
        while (m_running) {
            const QByteArray inflight = readFile(m_device + "/inflight").simplified();
            m_inflight += inflight.split(' ').value(0).toLong();
            ++m_samples;
            QDirIterator tasks(QStringLiteral("/proc/self/task"),
                               QDir::Dirs | QDir::NoDotAndDotDot);
            while (tasks.hasNext()) {
                const QString task = tasks.next();
                const QByteArray stat = readFile(task + "/stat");
                // The name sits between parentheses; the fields after it count from the state.
                const qsizetype close = stat.lastIndexOf(')');
                const QByteArray name =
                        stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1);
                const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
                if (name == "QThread" && fields.value(0) == "D")
                    ++m_walkWaiting;
                if (name == "kivo3-readahead")
                    m_readAheadTicks[task] = fields.value(11).toLong() + fields.value(12).toLong();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QString m_device;
    std::thread m_thread;
    std::atomic<bool> m_running = false;
    long m_samples = 0, m_inflight = 0, m_walkWaiting = 0;
    std::map<QString, long> m_readAheadTicks;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool sample = arguments.removeAll(QStringLiteral("--sample")) > 0;
    const bool walkOnly = arguments.removeAll(QStringLiteral("--walk-only")) > 0;
    const bool slowOnly = arguments.removeAll(QStringLiteral("--slow-only")) > 0;
    const QString root = arguments.value(0, QStringLiteral("/var/tmp/kivo3-bench-tree"));
    const int warmRuns =
            slowOnly ? 0 : std::max(1, arguments.value(1, QStringLiteral("7")).toInt());
    const int coldRuns = arguments.value(2, QStringLiteral("3")).toInt();
    const int busyRuns = arguments.value(3, QStringLiteral("3")).toInt();

    if (!QFile::exists(root + "/.complete")) {
        QDir(root).removeRecursively();
        std::printf("building the tree in %s...\n", qPrintable(root));
        std::fflush(stdout);
        if (!buildTree(root, Middle)) {
            std::printf("cannot build the tree\n");
            return 1;
        }
    }

    // The tree walked, the folder that holds the file and the disk it is on.
    QString tree, expected, device;
    auto walkTree = [&](const QString &folder, const QString &marker) {
        tree = folder;
        expected = plantedFolder(folder, marker);
        device = blockDeviceFolder(folder);
    };
    walkTree(root, root + "/.complete");

    RecordingInteractions interactions;
    double processor = 0; // of the walk or program timed last
    auto timeWalk = [&](bool cold) {
        FolderDrives drives;
        drives.add(u'C', platform::DRIVE_FIXED, tree);
        TFormMain window(nullptr, {&interactions, &drives, {}});
        window.Timer->stop();
        window.show();
        QCoreApplication::processEvents();
        Sampler sampler(device);
        if (cold && sample && !device.isEmpty())
            sampler.start();
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        const bool found = window.RechercherConfiguration(QString());
        const double seconds = clock.nsecsElapsed() / 1e9;
        processor = processorSeconds(RUSAGE_SELF) - processorBefore;
        if (!found || DossiersTrouves->Strings(0) != expected)
            qFatal("the walk did not find the planted file");
        if (cold && sample && !device.isEmpty()) {
            sampler.stop();
            std::printf("  walk %.3f s: process %.2f s of processor; %s\n", seconds, processor,
                        qPrintable(sampler.summary()));
        }
        return seconds;
    };
    // A program that must print the planted file's path.
    auto timeProgram = [&](const QString &program, const QStringList &programArguments) {
        QProcess process;
        const double processorBefore = processorSeconds(RUSAGE_CHILDREN);
        QElapsedTimer clock;
        clock.start();
        process.start(program, programArguments);
        process.waitForFinished(-1);
        const double seconds = clock.nsecsElapsed() / 1e9;
        processor = processorSeconds(RUSAGE_CHILDREN) - processorBefore;
        if (process.readAllStandardOutput().trimmed() != (expected + "Kivo3.ini").toUtf8())
            qFatal("%s did not find the planted file", qPrintable(program));
        return seconds;
    };
    auto timeFind = [&] {
        return timeProgram(QStringLiteral("find"),
                           {tree, "-xdev", "-name", "Kivo3.ini", "-print", "-quit"});
    };
    const bool haveFd = !QStandardPaths::findExecutable(QStringLiteral("fdfind")).isEmpty();
    auto timeFd = [&] {
        if (!haveFd)
            return 0.0;
        return timeProgram(
                QStringLiteral("fdfind"),
                {"-j8", "-u", "--one-file-system", "-t", "f", "-g", "Kivo3.ini", tree + "/"});
    };

    auto report = [](const char *what, const QList<double> &values) {
        if (values.isEmpty())
            return;
        std::printf("%s: median %.3f s (min %.3f, max %.3f)\n", what, median(values),
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()));
    };
    // Reads from the disk while one program runs, the caches dropped first.
    long requests = 0;
    auto cold = [&](auto &&timed) {
        dropCaches();
        const long before = readRequests(device);
        const double seconds = timed();
        requests = before < 0 ? -1 : readRequests(device) - before;
        return seconds;
    };

    // The walk alone, without the window; its time in seconds.
    auto timeBareWalk = [&](platform::ReadAhead::Mode readAhead) {
        search::ListeDossiers none;
        LastFolder last;
        search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), none, last, readAhead);
        QElapsedTimer clock;
        clock.start();
        walk.parcourirDossier(tree + u'/');
        return clock.nsecsElapsed() / 1e9;
    };
    // Warm means that the caches hold the whole tree. A reclaim daemon (DAMON here) takes back
    // pages that have not been used for a few seconds, so warm walks come right after a walk.
    auto rewarm = [&] {
        timeBareWalk(platform::ReadAhead::Mode::Off);
    };

    if (warmRuns > 0) { // warm the cache for all
        timeWalk(false);
        timeFind();
        timeFd();
    }
    const long peakBefore = peakKiB();
    QList<double> walks, finds, fds, bareWalks[2];
    QList<double> warmWalkProcessor, warmFindProcessor, warmFdProcessor;
    double worstWarmRound = 0;
    for (int i = 0; i < warmRuns; ++i) {
        rewarm();
        walks << timeWalk(false);
        warmWalkProcessor << processor;
        finds << timeFind();
        warmFindProcessor << processor;
        fds << timeFd();
        if (haveFd)
            warmFdProcessor << processor;
        // With and without its read-ahead, twice each, first and last in turn: a few percent
        // between the two is less than the spread of warm walks on a shared host. Each walk
        // keeps the tree warm for the next.
        rewarm();
        for (const bool readAhead : {i % 2 == 0, i % 2 != 0, i % 2 != 0, i % 2 == 0})
            bareWalks[readAhead] << timeBareWalk(readAhead
                                                         ? platform::ReadAhead::Mode::WhenDiskIsRead
                                                         : platform::ReadAhead::Mode::Off);
        worstWarmRound = std::max(worstWarmRound,
                                  (bareWalks[1].end()[-2] + bareWalks[1].last())
                                          / (bareWalks[0].end()[-2] + bareWalks[0].last()));
        std::printf("warm run %d: walk %.3f s, find %.3f s, fd %.3f s; walk alone %.3f and %.3f "
                    "s, with its read-ahead off %.3f and %.3f s\n",
                    i + 1, walks.last(), finds.last(), fds.last(), bareWalks[1].end()[-2],
                    bareWalks[1].last(), bareWalks[0].end()[-2], bareWalks[0].last());
        std::fflush(stdout);
    }
    const bool dropsCaches = (coldRuns > 0 || busyRuns > 0) && dropCaches();
    if ((coldRuns > 0 || busyRuns > 0) && !dropsCaches)
        std::printf("cold runs skipped: the caches can be dropped only by root\n");
    QList<double> coldWalks, coldFinds, coldFds, busyWalks, busyFinds, busyFds;
    QList<double> findRequests;
    // The processor time of the quiet cold rounds: what reading the tree costs each program.
    QList<double> coldWalkProcessor, coldFindProcessor, coldFdProcessor;
    auto coldRound = [&](QList<double> &w, QList<double> *f, QList<double> &d, const char *what,
                         int round) {
        w << cold([&] { return timeWalk(true); });
        const long walkRequests = requests;
        const double walkProcessor = processor;
        double findSeconds = 0, findProcessor = 0;
        long findRequested = 0;
        if (f && !walkOnly) {
            *f << (findSeconds = cold(timeFind));
            findRequests << double(findRequested = requests);
            findProcessor = processor;
        }
        d << (walkOnly ? 0.0 : cold(timeFd));
        const double fdProcessor = walkOnly || !haveFd ? 0.0 : processor;
        if (&w == &coldWalks) {
            coldWalkProcessor << walkProcessor;
            if (!walkOnly) {
                coldFindProcessor << findProcessor;
                if (haveFd)
                    coldFdProcessor << fdProcessor;
            }
        }
        if (f)
            std::printf("%s run %d: walk %.3f s, find %.3f s, fd %.3f s; disk reads: walk %ld, "
                        "find %ld, fd %ld; processor: walk %.2f s, find %.2f s, fd %.2f s\n",
                        what, round, w.last(), findSeconds, d.last(), walkRequests, findRequested,
                        requests, walkProcessor, findProcessor, fdProcessor);
        else
            std::printf("%s run %d: walk %.3f s, fd %.3f s; disk reads: walk %ld, fd %ld; "
                        "processor: walk %.2f s, fd %.2f s\n",
                        what, round, w.last(), d.last(), walkRequests, requests, walkProcessor,
                        fdProcessor);
        std::fflush(stdout);
    };
    double floorSeconds = 0;
    struct SlowDisk
    {
        const char *name;
        const char *model;
        QList<double> walks, fds;
    } slowDisks[] = {{"slow disk 1.5 ms", "flat:1.5", {}, {}},
                     {"slow disk 7200 rpm", "7200", {}, {}}};
    if (dropsCaches && !slowOnly) {
        for (int i = 0; i < coldRuns; ++i)
            coldRound(coldWalks, &coldFinds, coldFds, "cold", i + 1);
        if (busyRuns > 0) {
            // Another process keeps one core busy for the whole of these rounds.
            QProcess busy;
            busy.start(QStringLiteral("sh"), {"-c", "while :; do :; done"});
            busy.waitForStarted();
            for (int i = 0; i < busyRuns; ++i)
                coldRound(busyWalks, &busyFinds, busyFds, "cold, one core busy,", i + 1);
            busy.kill();
            busy.waitForFinished();
        }

        const double readsPerSecond = randomReadsPerSecond(root + "/.floor", 10);
        if (readsPerSecond > 0 && !findRequests.isEmpty())
            floorSeconds = median(findRequests) / readsPerSecond;
        std::printf("disk: %.0f random 4 KiB reads/s, sixteen in flight; disk floor %.3f s (%.0f "
                    "reads of a cold find)\n",
                    readsPerSecond, floorSeconds,
                    findRequests.isEmpty() ? 0 : median(findRequests));
        std::fflush(stdout);
    }
    if (dropsCaches) {
        // The slow disks, each in a scratch folder of its own that is taken down in any case.
        slowDiskScratch = qEnvironmentVariable(
                "KIVO3_BENCH_SCRATCH",
                QStringLiteral("/tmp/kivo3-bench-%1").arg(QCoreApplication::applicationPid()));
        defaultHandler = qInstallMessageHandler(fatalTakesSlowDiskDown);
        const QString image = QStringLiteral("/var/tmp/kivo3-bench-slow.img");
        const QString mounted = slowDiskScratch + "/mnt";
        if (!QFile::exists(image + ".complete")) {
            std::printf("building the slow disks' image %s...\n", qPrintable(image));
            std::fflush(stdout);
            if (!slowDisk({"make", image, slowDiskScratch}) || !buildTree(mounted, SmallMiddle)
                || !QFile::copy(mounted + "/.complete", image + ".complete"))
                qFatal("cannot build the slow disks' image");
            slowDisk({"down", slowDiskScratch});
        }
        const QString daemon = QCoreApplication::applicationDirPath() + "/kivo3-slowdisk";
        if (!QFile::exists(daemon))
            std::printf("slow disks skipped: kivo3-slowdisk was not built (libfuse3-dev)\n");
        for (SlowDisk &disk : slowDisks) {
            if (!QFile::exists(daemon))
                break;
            if (!slowDisk({"up", daemon, image, slowDiskScratch, disk.model}))
                qFatal("cannot set up the %s", disk.name);
            walkTree(mounted, image + ".complete");
            for (int i = 0; i < coldRuns; ++i)
                coldRound(disk.walks, nullptr, disk.fds, disk.name, i + 1);
            slowDisk({"down", slowDiskScratch});
        }
    }
    const long peakAfter = peakKiB();

    report("warm walk", walks);
    report("warm find", finds);
    report("warm fd -j8", fds);
    report("warm walk alone", bareWalks[1]);
    report("warm walk alone, read-ahead off", bareWalks[0]);
    report("cold walk", coldWalks);
    report("cold find", coldFinds);
    report("cold fd -j8", coldFds);
    report("cold walk, one core busy", busyWalks);
    report("cold find, one core busy", busyFinds);
    report("cold fd -j8, one core busy", busyFds);
    for (const SlowDisk &disk : slowDisks) {
        report(qPrintable(QStringLiteral("cold walk, %1").arg(disk.name)), disk.walks);
        report(qPrintable(QStringLiteral("cold fd -j8, %1").arg(disk.name)), disk.fds);
    }
    std::printf("peak memory of the process: %ld KiB before the timed walks, %ld KiB after\n",
                peakBefore, peakAfter);
    report("processor time of a warm walk", warmWalkProcessor);
    report("processor time of a warm find", warmFindProcessor);
    report("processor time of a warm fd -j8", warmFdProcessor);
    report("processor time of a cold walk", coldWalkProcessor);
    report("processor time of a cold find", coldFindProcessor);
    report("processor time of a cold fd -j8", coldFdProcessor);
    if (!coldWalkProcessor.isEmpty()) {
        // A cold walk cannot end sooner than its processor time spread over every core.
        const int cores = usableCores();
        const double spread = median(coldWalkProcessor) / cores;
        std::printf("cold walk's processor time over the %d cores it may use: %.3f s", cores,
                    spread);
        if (floorSeconds > 0)
            std::printf(", %.2f times the disk floor", spread / floorSeconds);
        std::printf("\n");
    }
    auto ratio = [](const char *what, const QList<double> &a, const QList<double> &b) {
        if (a.isEmpty() || b.isEmpty() || median(b) <= 0)
            std::printf("%s: not measured\n", what);
        else
            std::printf("%s: %.2f\n", what, median(a) / median(b));
    };
    const QList<double> floor = floorSeconds > 0 ? QList<double> {floorSeconds} : QList<double>();
    ratio("ratio walk/find, warm", walks, finds);
    ratio("ratio walk/find, cold", coldWalks, coldFinds);
    ratio("ratio walk cold/warm", coldWalks, walks);
    ratio("ratio walk/fd-j8, warm", walks, fds);
    ratio("ratio walk/fd-j8, cold", coldWalks, coldFds);
    ratio("ratio walk/fd-j8, cold, one core busy", busyWalks, busyFds);
    ratio("ratio walk/find, cold, one core busy", busyWalks, busyFinds);
    ratio("ratio walk cold/disk floor", coldWalks, floor);
    ratio("ratio walk cold/disk floor, one core busy", busyWalks, floor);
    ratio("ratio walk/fd-j8, cold, slow disk 1.5 ms", slowDisks[0].walks, slowDisks[0].fds);
    ratio("ratio walk/fd-j8, cold, slow disk 7200 rpm", slowDisks[1].walks, slowDisks[1].fds);
    if (warmRuns > 0)
        std::printf("worst warm round, walk/read-ahead off: %.2f\n", worstWarmRound);
    else
        std::printf("worst warm round, walk/read-ahead off: not measured\n");
    return 0;
}
