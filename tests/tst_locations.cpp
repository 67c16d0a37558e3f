// The target folder, the presence test of a configuration, and the file operations under them.

#include "TestSupport.h"

#include "../app/Main_f.h"
#include "../platform/files.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestLocations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cheminCible_data();
    void cheminCible();
    void cheminCibleCreatesOuterFirst();
    void existeConfiguration_data();
    void existeConfiguration();
    void copyFile_data();
    void copyFile();
    void copyFileReplacesAndKeepsTime();
    void copyFileRefusesFifoWithoutBlocking();
    void deleteFile();

private:
    QTemporaryDir m_dir;
};

void TestLocations::cheminCible_data()
{
    QTest::addColumn<QString>("localAppData"); // "<unset>" to leave it out
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("created");

    const QString root = m_dir.path();
    writeFile(root + "/plain-file");
    QDir().mkpath(root + "/existing/Morvane/Kivo3");

    QTest::newRow("variable unset, no fallback") << "<unset>" << QString() << false;
    QTest::newRow("variable empty") << "" << QString() << false;
    QTest::newRow("folder already there")
            << root + "/existing" << root + "/existing/Morvane/Kivo3/" << true;
    QTest::newRow("folders created") << root + "/fresh" << root + "/fresh/Morvane/Kivo3/" << true;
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
    if (localAppData == "<unset>")
        env.unset("LOCALAPPDATA");
    else
        env.set("LOCALAPPDATA", localAppData.toUtf8());

    QCOMPARE(CheminCible(), expected);
    QCOMPARE(QFileInfo(expected).isDir(), created);
}

void TestLocations::cheminCibleCreatesOuterFirst()
{
    // Neither folder exists: both are made, and the fallback rules apply when the variable is
    // unset.
    EnvironmentScope env;
    env.unset("LOCALAPPDATA");
    env.set("XDG_DATA_HOME", "relative/is/ignored");
    env.set("HOME", QFile::encodeName(m_dir.path() + "/home"));
    QCOMPARE(CheminCible(), m_dir.path() + "/home/.local/share/Morvane/Kivo3/");
    QVERIFY(QFileInfo(m_dir.path() + "/home/.local/share/Morvane").isDir());

    env.set("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/xdg"));
    QCOMPARE(CheminCible(), m_dir.path() + "/xdg/Morvane/Kivo3/");
}

void TestLocations::existeConfiguration_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("present");

    const QString root = m_dir.path() + "/presence";
    writeFile(root + "/one-byte/Kivo3.ini", "x");
    writeFile(root + "/empty/Kivo3.ini", "");
    QDir().mkpath(root + "/folder-named/Kivo3.ini");
    writeFile(root + "/hidden/.Kivo3.ini", "x");
    QDir().mkpath(root + "/fifo");
    ::mkfifo(QFile::encodeName(root + "/fifo/Kivo3.ini").constData(), 0600);
    QDir().mkpath(root + "/links");
    QFile::link(root + "/one-byte/Kivo3.ini", root + "/links/Kivo3.ini");
    QDir().mkpath(root + "/dangling");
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
    RecordingInteractions interactions;
    FolderDrives drives;
    TFormMain window(nullptr, {&interactions, &drives, {}});
    QCOMPARE(window.ExisteConfiguration(path), present);
}

void TestLocations::copyFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");

    const QString root = m_dir.path() + "/copy";
    writeFile(root + "/src/Kivo3.ini", "[Paramètres]\n");
    QDir().mkpath(root + "/target-is-folder/Kivo3.ini");
    QDir().mkpath(root + "/same");
    writeFile(root + "/same/Kivo3.ini", "only copy");
    QFile::link(root + "/same", root + "/same-by-link");

    QTest::newRow("source missing") << root + "/none/Kivo3.ini" << root + "/out/Kivo3.ini";
    QTest::newRow("target folder missing") << root + "/src/Kivo3.ini" << root + "/gone/Kivo3.ini";
    QTest::newRow("target is a folder")
            << root + "/src/Kivo3.ini" << root + "/target-is-folder/Kivo3.ini";
    QTest::newRow("same file") << root + "/same/Kivo3.ini" << root + "/same/Kivo3.ini";
    QTest::newRow("same file, other spelling")
            << root + "/same/Kivo3.ini" << root + "/same-by-link/../same/./Kivo3.ini";
    QTest::newRow("source is a folder") << root + "/src" << root + "/same/other.ini";
}

void TestLocations::copyFile()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    const QByteArray before = readFile(target);
    QVERIFY(!platform::copyFile(source, target));
    QCOMPARE(readFile(target), before);
    // Nothing half-written is left in the target folder.
    const QString folder = target.left(target.lastIndexOf(u'/'));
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
    QVERIFY(source.open(QIODevice::ReadWrite));
    QVERIFY(source.setFileTime(old, QFileDevice::FileModificationTime));
    source.close();

    QVERIFY(platform::copyFile(root + "/src/Kivo3.ini", root + "/dst/Kivo3.ini"));
    QCOMPARE(readFile(root + "/dst/Kivo3.ini"), QByteArray("new contents"));
    QCOMPARE(QFileInfo(root + "/dst/Kivo3.ini").lastModified().toSecsSinceEpoch(),
             old.toSecsSinceEpoch());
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
    QVERIFY(!QFile::exists(root + "/copy.ini"));
}

void TestLocations::deleteFile()
{
    const QString root = m_dir.path() + "/delete";
    writeFile(root + "/Kivo3.ini");
    QDir().mkpath(root + "/folder");
    QVERIFY(platform::deleteFile(root + "/Kivo3.ini"));
    QVERIFY(!QFile::exists(root + "/Kivo3.ini"));
    QVERIFY(!platform::deleteFile(root + "/Kivo3.ini"));
    QVERIFY(!platform::deleteFile(root + "/folder"));
    QVERIFY(QFileInfo(root + "/folder").isDir());
}

QTEST_MAIN(TestLocations)
#include "tst_locations.moc"
