// The drive letters of the machine, worked out from mountinfo texts.

#include "../platform/drives.h"

#include <QTest>

namespace {

// Block devices of the fixtures: sdb ("8:16", "8:17") hangs off USB, every other one is fixed.
class FixtureProbe : public platform::BlockDeviceProbe
{
public:
    bool isRemovable(const QByteArray &majorMinor) const override
    {
        return majorMinor.startsWith("8:1") && majorMinor.size() == 4;
    }
};

QString describe(const platform::DriveTable &table)
{
    QStringList letters;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const platform::Drive &drive = table.drive(QChar(letter));
        if (drive.type != platform::DRIVE_NO_ROOT_DIR)
            letters << QStringLiteral("%1=%2:%3")
                               .arg(QChar(letter))
                               .arg(drive.type)
                               .arg(drive.rootFolder);
    }
    return letters.join(u' ');
}

} // namespace

class TestDrives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table_data();
    void table();
    void rootTextUsesItsFirstCharacter();
    void atMostTwentyThreeOtherLetters();
};

void TestDrives::table_data()
{
    QTest::addColumn<QByteArray>("mountinfo");
    QTest::addColumn<QString>("letters");

    QTest::newRow("desktop") << QByteArray(
            "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
            "23 22 0:21 / /proc rw shared:12 - proc proc rw\n"
            "24 22 0:22 / /sys rw shared:2 - sysfs sysfs rw\n"
            "25 22 0:5 / /dev rw shared:3 - devtmpfs udev rw\n"
            "26 22 0:25 / /run rw shared:5 - tmpfs tmpfs rw\n"
            "27 22 259:3 / /home rw,relatime shared:30 - ext4 /dev/nvme0n1p3 rw\n"
            "28 22 7:1 / /snap/core22/1122 ro shared:31 - squashfs /dev/loop1 ro\n"
            "29 22 8:17 / /media/me/CLE\\040USB rw shared:40 - vfat /dev/sdb1 rw\n"
            "30 22 0:50 / /mnt/nas rw shared:41 - nfs4 nas:/export rw\n"
            "31 22 11:0 / /media/me/DVD ro shared:42 - iso9660 /dev/sr0 ro\n"
            "32 22 0:51 / /tmp rw shared:43 - tmpfs tmpfs rw\n"
            "33 22 259:3 /shared /srv/bind rw shared:30 - ext4 /dev/nvme0n1p3 rw\n"
            "34 22 259:4 / /mnt/windows rw shared:44 - fuseblk /dev/nvme0n1p4 rw\n"
            "35 22 0:52 / /mnt/cloud rw shared:45 - fuse.sshfs me@host: rw\n")
                             << "C=3:/ D=6:/run/ E=3:/home/ F=2:/media/me/CLE USB/ G=4:/mnt/nas/ "
                                "H=5:/media/me/DVD/ I=6:/tmp/ J=3:/mnt/windows/ K=4:/mnt/cloud/";
    QTest::newRow("usb stick by its bus")
            << QByteArray("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "2 1 8:16 / /media/stick rw - exfat /dev/sdb rw\n")
            << "C=3:/ D=2:/media/stick/";
    QTest::newRow("container overlay root")
            << QByteArray("500 400 0:60 / / rw - overlay overlay rw,lowerdir=/a\n"
                          "501 500 0:61 / /proc rw - proc proc rw\n"
                          "502 500 254:0 /var/lib/docker/volumes/x /data rw - ext4 /dev/vda rw\n"
                          "503 500 0:62 / /dev/shm rw - tmpfs shm rw\n")
            << "C=3:/ D=6:/dev/shm/";
    QTest::newRow("same device mounted twice gets one letter")
            << QByteArray("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "2 1 8:2 / /data rw - xfs /dev/sda2 rw\n"
                          "3 1 8:2 / /data-again rw - xfs /dev/sda2 rw\n"
                          "4 1 8:1 / /root-again rw - ext4 /dev/sda1 rw\n"
                          "5 1 0:70 / /pool rw - zfs tank/data rw\n")
            << "C=3:/ D=3:/data/ E=3:/pool/";
    QTest::newRow("malformed lines ignored")
            << QByteArray("garbage\n\n1 0 8:1 / / rw - ext4 /dev/sda1 rw\n") << "C=3:/";
    QTest::newRow("nothing mounted") << QByteArray() << "";
}

void TestDrives::table()
{
    QFETCH(QByteArray, mountinfo);
    QFETCH(QString, letters);
    QCOMPARE(describe(platform::driveTableFromMountinfo(mountinfo, FixtureProbe())), letters);
}

void TestDrives::rootTextUsesItsFirstCharacter()
{
    const auto table = platform::driveTableFromMountinfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n",
                                                         FixtureProbe());
    QCOMPARE(table.GetDriveType(QStringLiteral("C:")), platform::DRIVE_FIXED);
    QCOMPARE(table.GetDriveType(QStringLiteral("c:")), platform::DRIVE_FIXED);
    QCOMPARE(table.GetDriveType(QStringLiteral("A:")), platform::DRIVE_NO_ROOT_DIR);
    QCOMPARE(table.GetDriveType(QStringLiteral(" :")), platform::DRIVE_NO_ROOT_DIR);
}

void TestDrives::atMostTwentyThreeOtherLetters()
{
    QByteArray mountinfo = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    for (int i = 0; i < 30; ++i)
        mountinfo +=
                QStringLiteral("%1 1 9:%1 / /m%1 rw - ext4 /dev/md%1 rw\n").arg(i + 2).toUtf8();
    const auto table = platform::driveTableFromMountinfo(mountinfo, FixtureProbe());
    QCOMPARE(table.drive(u'D').rootFolder, QStringLiteral("/m2/"));
    QCOMPARE(table.drive(u'Z').rootFolder, QStringLiteral("/m24/"));
}

QTEST_GUILESS_MAIN(TestDrives)
#include "tst_drives.moc"
