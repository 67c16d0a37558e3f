// The copy's commit, ended at every file-system call it makes (the probe's "copy" step with the
// shim counting its calls), then run again into the same folder: what is left must never lose a
// configuration, nor the source of a move, nor leave a file of ours that a later run keeps.

#include "TestSupport.h"

#include "import/Import.h"
#include "platform/files.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

const QByteArray SourceContents = "[Paramètres]\nDimensions=2\n";
// What the shim's other program writes.
const QByteArray Written = "[Paramètres]\nDimensions=4\n";

struct Run
{
    QString output;
    bool ended = false; // by a signal
    int exitCode = -1;
};

// The folders of one import: a source with its configuration, a target with or without an empty
// one.
struct Folders
{
    QTemporaryDir root;
    QString source() const { return root.path() + "/src/"; }
    QString target() const { return root.path() + "/dst/"; }
    QString mark() const { return root.path() + "/reached"; }
    explicit Folders(bool emptyTarget)
    {
        writeFile(source() + "Kivo3.ini", SourceContents);
        QDir().mkpath(target());
        if (emptyTarget)
            writeFile(target() + "Kivo3.ini", "");
    }
    QStringList entries() const
    {
        return QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot
                                        | QDir::System);
    }
};

// The probe's "copy" step from the source folder to the target folder, started with the shim
// and the variables given ("NAME=value").
void startCopy(QProcess &probe, const Folders &folders, int mode, const QStringList &variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", KIVO3_SHIM);
    environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    environment.insert("KIVO3_SHIM_CRASH_TARGET", folders.target() + "Kivo3.ini"); // unless given
    environment.insert("KIVO3_SHIM_CRASH_MARK", folders.mark());
    for (const QString &variable : variables) {
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationDirPath() + "/kivo3-probe",
                {"copy", folders.source(), folders.target(), QString::number(mode)});
}

Run finishCopy(QProcess &probe)
{
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        probe.waitForFinished();
        return {"<hung>", true, -1};
    }
    return {QString::fromUtf8(probe.readAllStandardOutput()),
            probe.exitStatus() == QProcess::CrashExit, probe.exitCode()};
}

// A second run of the tool into the same folder, as the probe's "copy" step makes it: the
// start-up's cleaning and check, then the import.
void runAgain(const Folders &folders, int mode)
{
    const QString target = folders.target() + "Kivo3.ini";
    platform::cleanCopyLeftovers(target);
    if (!platform::isConfiguration(target))
        import::Importer(folders.source() + "Kivo3.ini", target, import::ModeImport(mode));
}

int pointsTried = 0;

} // namespace

class TestCopyCommit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crashAtEveryCall_data();
    void crashAtEveryCall();
    void cleaningRemovesOnlyTheLeftoverItLookedAt();
    void cleaningLeavesARunningCopyAlone_data();
    void cleaningLeavesARunningCopyAlone();
    void cleanupTestCase();
};

void TestCopyCommit::crashAtEveryCall_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("emptyTarget"); // the commit exchanges the copy with it
    QTest::addColumn<QStringList>("shim");

    const QStringList noFlags {"KIVO3_SHIM_NO_RENAME_FLAGS=1"};
    const QStringList flushFails {"KIVO3_SHIM_FAIL_FOLDER_FSYNC=1"};
    for (const int mode : {0, 1}) {
        const char *name = mode ? "move" : "copy";
        QTest::addRow("%s, rename without replacing", name) << mode << false << QStringList();
        QTest::addRow("%s, link", name) << mode << false << noFlags;
        QTest::addRow("%s, exchange of an empty target", name) << mode << true << QStringList();
        QTest::addRow("%s, rename without replacing, flush fails", name)
                << mode << false << flushFails;
        QTest::addRow("%s, link, flush fails", name) << mode << false << noFlags + flushFails;
        QTest::addRow("%s, exchange of an empty target, flush fails", name)
                << mode << true << flushFails;
    }
}

void TestCopyCommit::crashAtEveryCall()
{
    QFETCH(int, mode);
    QFETCH(bool, emptyTarget);
    QFETCH(QStringList, shim);

    // The run with nothing in its way: its outcome, and how many calls it makes.
    const Folders reference(emptyTarget);
    QProcess referenceProbe;
    startCopy(referenceProbe, reference, mode, shim);
    const Run whole = finishCopy(referenceProbe);
    const qsizetype at = whole.output.indexOf("calls ");
    QVERIFY2(at > 0, qPrintable(whole.output));
    const int calls = whole.output.mid(at + 6).trimmed().toInt();
    const QString outcome = whole.output.left(at);
    QVERIFY(calls > 10);

    // Each way to end the run at a point, all at once: most of a run is waiting.
    const QStringList ways {"kill", "close", "write", "write-kill", "clean"};
    for (int point = 1; point <= calls; ++point) {
        std::vector<std::unique_ptr<Folders>> runFolders;
        std::vector<std::unique_ptr<QProcess>> probes;
        for (const QString &how : ways) {
            runFolders.push_back(std::make_unique<Folders>(emptyTarget));
            probes.push_back(std::make_unique<QProcess>());
            startCopy(*probes.back(), *runFolders.back(), mode,
                      shim
                              + QStringList {"KIVO3_SHIM_CRASH_AT=" + QString::number(point),
                                             "KIVO3_SHIM_CRASH_HOW=" + how});
        }
        for (qsizetype way = 0; way < ways.size(); ++way) {
            const QString &how = ways.at(way);
            const Folders &folders = *runFolders.at(way);
            const Run run = finishCopy(*probes.at(way));
            const QByteArray where = QStringLiteral("%1 at call %2 of %3, then %4")
                                             .arg(how)
                                             .arg(point)
                                             .arg(calls)
                                             .arg(QTest::currentDataTag())
                                             .toUtf8();
            QVERIFY2(QFile::exists(folders.mark()), where);
            QVERIFY2(run.output != "<hung>", where);
            if (how == "close")
                QVERIFY2(!run.ended && run.exitCode == 0, where);
            const bool wrote = how.startsWith("write");
            const QString target = folders.target() + "Kivo3.ini";
            const QString source = folders.source() + "Kivo3.ini";

            // Another program's configuration is never lost; without one, the source or a
            // whole copy is there, and a copy keeps its source.
            for (const char *after : {"the run", "a second run"}) {
                const QByteArray context = where + " (after " + after + ")";
                if (wrote) {
                    QCOMPARE_EQ(readFile(target), Written);
                } else {
                    QVERIFY2(readFile(source) == SourceContents
                                     || readFile(target) == SourceContents,
                             context);
                }
                if (mode == 0)
                    QVERIFY2(readFile(source) == SourceContents, context);
                if (how == "clean" && after == QByteArrayView("the run"))
                    QCOMPARE_EQ(run.output.left(run.output.indexOf("calls ")), outcome);
                if (after == QByteArrayView("the run"))
                    runAgain(folders, mode);
            }
            // Nothing of ours is left once a run has cleaned after the first.
            QVERIFY2(folders.entries() == QStringList {"Kivo3.ini"},
                     where + ": " + folders.entries().join(", ").toUtf8());
            QCOMPARE_EQ(readFile(target), wrote ? Written : SourceContents);
            ++pointsTried;
        }
    }
}

// A file put under a leftover's name once the cleaning has looked at the leftover is not removed
// for it, at whichever call it comes. A configuration in the target ends the run after one
// cleaning.
void TestCopyCommit::cleaningRemovesOnlyTheLeftoverItLookedAt()
{
    const QString name = ".kivo3-import-" + QSysInfo::machineHostName() + "-2147483646-aB3xZ9";
    QString log;
    int opened = 0; // the call that opens the leftover
    int calls = 0;
    {
        const Folders folders(false);
        writeFile(folders.target() + name, "half a copy");
        writeFile(folders.target() + "Kivo3.ini", Written);
        log = folders.root.path() + "/calls";
        QProcess probe;
        startCopy(probe, folders, 0, {"KIVO3_SHIM_CALL_LOG=" + log});
        QVERIFY(finishCopy(probe).output.startsWith("present"));
        for (const QByteArray &line : readFile(log).split('\n')) {
            const QList<QByteArray> call = line.split(' ');
            if (call.size() >= 3 && call[1].startsWith("open") && call[2] == name.toUtf8()
                && !opened)
                opened = call[0].toInt();
            if (!call[0].isEmpty())
                calls = call[0].toInt();
        }
        QCOMPARE(folders.entries(), QStringList {"Kivo3.ini"});
    }
    QVERIFY(opened > 0);
    for (int point = opened + 1; point <= calls; ++point) {
        const Folders folders(false);
        writeFile(folders.target() + name, "half a copy");
        writeFile(folders.target() + "Kivo3.ini", Written);
        QProcess probe;
        startCopy(probe, folders, 0,
                  {"KIVO3_SHIM_CRASH_AT=" + QString::number(point), "KIVO3_SHIM_CRASH_HOW=write",
                   "KIVO3_SHIM_CRASH_TARGET=" + folders.target() + name});
        finishCopy(probe);
        QVERIFY2(readFile(folders.target() + name) == Written,
                 qPrintable(QStringLiteral("written at call %1, the leftover opened at %2")
                                    .arg(point)
                                    .arg(opened)));
    }
}

// The names of a copy whose process still runs are its own, whatever they hold: its lock on
// the copy says it runs.
void TestCopyCommit::cleaningLeavesARunningCopyAlone_data()
{
    QTest::addColumn<QString>("copyName"); // <A>: the copy's second name, <target>
    QTest::addColumn<QByteArray>("asideHolds"); // "<copy>", or what the other file holds

    QTest::newRow("waiting for its exchange") << "<A>" << QByteArray("<copy>");
    QTest::newRow("exchanged with an empty target") << "<target>" << QByteArray("");
    QTest::newRow("exchanged with one written at the last moment") << "<target>" << Written;
}

void TestCopyCommit::cleaningLeavesARunningCopyAlone()
{
    QFETCH(QString, copyName);
    QFETCH(QByteArray, asideHolds);

    const Folders folders(false);
    const QString target = folders.target() + "Kivo3.ini";
    const QString copy =
            folders.target() + ".kivo3-import-" + QSysInfo::machineHostName() + "-12345-aB3xZ9";
    writeFile(copy, SourceContents);
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(copy).constData(), &st) == 0);
    const QString aside = copy + '.' + QString::number(st.st_ino);
    const QString copyAt = copyName == "<A>" ? aside : target;
    QVERIFY(QFile::rename(copy, copyAt));
    if (asideHolds != "<copy>")
        writeFile(aside, asideHolds);

    // The copy's process: util-linux's flock(1) holds the lock and says so.
    QProcess holder;
    holder.start("flock",
                 {"--no-fork", "--exclusive", copyAt, "sh", "-c", "echo locked; exec sleep 60"});
    auto release = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    QVERIFY(holder.waitForReadyRead(10000));
    const QStringList before = folders.entries();
    platform::cleanCopyLeftovers(target);
    QCOMPARE(folders.entries(), before);
    QCOMPARE(readFile(copyAt), SourceContents);
    if (asideHolds != "<copy>")
        QCOMPARE(readFile(aside), asideHolds);

    // Once it has ended, the next cleaning finishes its commit or undoes it.
    release.dismiss();
    holder.kill();
    holder.waitForFinished();
    platform::cleanCopyLeftovers(target);
    QCOMPARE(folders.entries(), copyName == "<A>" ? QStringList() : QStringList {"Kivo3.ini"});
    QCOMPARE(readFile(target),
             copyName == "<A>"              ? QByteArray("<missing>")
                     : asideHolds.isEmpty() ? SourceContents
                                            : asideHolds);
}

void TestCopyCommit::cleanupTestCase()
{
    qInfo("crash points tried: %d", pointsTried);
}

QTEST_GUILESS_MAIN(TestCopyCommit)
#include "tst_copycommit.moc"
