// Times the walk for the configuration file as the main window runs it, live display of the
// folder included, against GNU find on the same tree, several runs each: first with warm
// caches, then with cold ones (the system's caches dropped before each timed run, which needs
// root).
// Usage: bench_walk [TREE_FOLDER [WARM_RUNS [COLD_RUNS]]]
// The tree is built on the first run and kept: 200,000 leaf folders (some hidden) under 2,020
// others, 5 empty files in each leaf, and "Kivo3.ini" only in the folder the walk reaches last.

#include "app/Main_f.h"
#include "search/DriveSource.h"
#include "search/ListeDossiers.h"
#include "search/RechercheDisque.h"
#include "tests/TestSupport.h"
#include "vcl/Timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Top = 20, Middle = 100, Leaves = 100, FilesPerLeaf = 5;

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

bool buildTree(const QString &root)
{
    const QByteArray base = QFile::encodeName(root);
    ::mkdir(base.constData(), 0755);
    char path[4096];
    for (int t = 0; t < Top; ++t) {
        for (int m = 0; m < Middle; ++m) {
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
                Top * Middle * Leaves * FilesPerLeaf, last.last.c_str());
    writeFile(QFile::decodeName(QByteArray::fromStdString(last.last)) + "Kivo3.ini", "");
    writeFile(root + "/.complete", QByteArray::fromStdString(last.last));
    return true;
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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString root = arguments.value(1, QStringLiteral("/var/tmp/kivo3-bench-tree"));
    const int warmRuns = std::max(1, arguments.value(2, QStringLiteral("7")).toInt());
    const int coldRuns = arguments.value(3, QStringLiteral("3")).toInt();

    if (!QFile::exists(root + "/.complete")) {
        QDir(root).removeRecursively();
        std::printf("building the tree in %s...\n", qPrintable(root));
        std::fflush(stdout);
        if (!buildTree(root)) {
            std::printf("cannot build the tree\n");
            return 1;
        }
    }
    const QString expected = QString::fromUtf8(readFile(root + "/.complete"));

    RecordingInteractions interactions;
    FolderDrives drives;
    drives.add(u'C', platform::DRIVE_FIXED, root);

    auto timeWalk = [&] {
        TFormMain window(nullptr, {&interactions, &drives, {}});
        window.Timer->stop();
        window.show();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        const bool found = window.RechercherConfiguration(QString());
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!found || DossiersTrouves->Strings(0) != expected)
            qFatal("the walk did not find the planted file");
        return seconds;
    };
    auto timeFind = [&] {
        QProcess find;
        QElapsedTimer clock;
        clock.start();
        find.start(QStringLiteral("find"),
                   {root, "-xdev", "-name", "Kivo3.ini", "-print", "-quit"});
        find.waitForFinished(-1);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (find.readAllStandardOutput().trimmed() != (expected + "Kivo3.ini").toUtf8())
            qFatal("find did not find the planted file");
        return seconds;
    };

    auto report = [](const char *what, const QList<double> &values) {
        std::printf("%s: median %.3f s (min %.3f, max %.3f)\n", what, median(values),
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()));
    };

    timeWalk(); // warm the cache for both
    timeFind();
    const long peakBefore = peakKiB();
    QList<double> walks, finds;
    for (int i = 0; i < warmRuns; ++i) {
        walks << timeWalk();
        finds << timeFind();
        std::printf("warm run %d: walk %.3f s, find %.3f s\n", i + 1, walks.last(), finds.last());
        std::fflush(stdout);
    }
    QList<double> coldWalks, coldFinds;
    for (int i = 0; i < coldRuns; ++i) {
        if (!dropCaches()) {
            std::printf("cold runs skipped: the caches can be dropped only by root\n");
            break;
        }
        coldWalks << timeWalk();
        dropCaches();
        coldFinds << timeFind();
        std::printf("cold run %d: walk %.3f s, find %.3f s\n", i + 1, coldWalks.last(),
                    coldFinds.last());
        std::fflush(stdout);
    }
    const long peakAfter = peakKiB();

    report("warm walk", walks);
    report("warm find", finds);
    if (!coldWalks.isEmpty()) {
        report("cold walk", coldWalks);
        report("cold find", coldFinds);
    }
    std::printf("peak memory of the process: %ld KiB before the timed walks, %ld KiB after\n",
                peakBefore, peakAfter);
    std::printf("ratio walk/find, warm: %.2f\n", median(walks) / median(finds));
    if (!coldWalks.isEmpty())
        std::printf("ratio walk/find, cold: %.2f\n", median(coldWalks) / median(coldFinds));
    return 0;
}
