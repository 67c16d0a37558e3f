// The drive letters of the machine, worked out from mountinfo texts of real layouts and from
// sysfs trees.

#include "platform/drives_posix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Block devices of the table fixtures: sdb hangs off USB, every other one is fixed.
class FixtureProbe : public platform::BlockDeviceProbe
{
public:
    // Stands in for the sysfs lookup, so that the expected tables don't depend on the disks of the
    // machine running the tests. The fixture mounts on USB carry device 8:17, and /dev/sdb1 as
    // their source.
    bool isRemovable(const QByteArray &majorMinor, const QByteArray &source) const override
    {
        // Either argument is enough: a mount with an anonymous device such as 0:50 would still be
        // recognised by a source that begins with /dev/sdb.
        return majorMinor == "8:16" || majorMinor == "8:17" || source.startsWith("/dev/sdb");
    }
};

// "C=3:/ D=3:/home/ …", then "+/x/" for each fixed drive beyond Z and "auto:/y/" for each
// automount point.
QString describe(const platform::DriveTable &table)
{
    // The whole table becomes one string, so a row fails on a missing drive, an extra one, a wrong
    // type or a changed order alike. Types appear as numbers: in the rows below a USB stick gives
    // 2, a disk partition 3, a network share 4, a DVD 5 and a tmpfs 6.
    QStringList parts;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        // Letters without a drive are left out of the text. The folder is substituted last, after
        // the letter and the type, so a percent sign in a folder name can't be taken for one of
        // the placeholders.
        const platform::Drive &drive = table.drive(QChar(letter));
        if (drive.type != platform::DRIVE_NO_ROOT_DIR)
            parts << QStringLiteral("%1=%2:%3")
                             .arg(QChar(letter))
                             .arg(drive.type)
                             .arg(drive.rootFolder);
    }
    // Fixed drives that found no letter keep the order of the table's own list, which the expected
    // strings rely on.
    for (const QString &folder : table.fixedBeyondZ())
        parts << u'+' + folder;
    for (const QString &folder : table.automountPoints())
        parts << QStringLiteral("auto:") + folder;
    return parts.join(u' ');
}

// The mounts every systemd desktop has, none of which is a disk.
const QByteArray SystemMounts =
        "22 29 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
        "23 29 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:14 - proc proc rw\n"
        "24 29 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev "
        "rw,size=8123456k,nr_inodes=2030864,mode=755,inode64\n"
        "25 24 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts "
        "rw,gid=5,mode=620,ptmxmode=000\n"
        "26 29 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs "
        "rw,size=1628132k,mode=755,inode64\n"
        "30 22 0:6 / /sys/kernel/security rw,nosuid,nodev,noexec,relatime shared:8 - securityfs "
        "securityfs rw\n"
        "31 22 0:27 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 "
        "rw,nsdelegate,memory_recursiveprot\n"
        "32 22 0:28 / /sys/fs/pstore rw,nosuid,nodev,noexec,relatime shared:10 - pstore pstore rw\n"
        "33 22 0:29 / /sys/firmware/efi/efivars rw,nosuid,nodev,noexec,relatime shared:11 - "
        "efivarfs efivarfs rw\n"
        "34 23 0:31 / /proc/sys/fs/binfmt_misc rw,relatime shared:15 - autofs systemd-1 "
        "rw,fd=30,pgrp=1,timeout=0,minproto=5,maxproto=5,direct,pipe_ino=15781\n"
        "35 24 0:20 / /dev/mqueue rw,nosuid,nodev,noexec,relatime shared:16 - mqueue mqueue rw\n"
        "36 24 0:32 / /dev/hugepages rw,relatime shared:17 - hugetlbfs hugetlbfs rw,pagesize=2M\n"
        "37 22 0:7 / /sys/kernel/debug rw,nosuid,nodev,noexec,relatime shared:18 - debugfs "
        "debugfs rw\n"
        "38 22 0:12 / /sys/kernel/tracing rw,nosuid,nodev,noexec,relatime shared:19 - tracefs "
        "tracefs rw\n"
        "39 22 0:33 / /sys/fs/fuse/connections rw,nosuid,nodev,noexec,relatime shared:20 - "
        "fusectl fusectl rw\n"
        "40 22 0:34 / /sys/kernel/config rw,nosuid,nodev,noexec,relatime shared:21 - configfs "
        "configfs rw\n"
        "41 26 0:35 / /run/user/1000 rw,nosuid,nodev,relatime shared:260 - tmpfs tmpfs "
        "rw,size=1628128k,nr_inodes=407032,mode=700,uid=1000,gid=1000,inode64\n"
        "42 41 0:36 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:270 - fuse.gvfsd-fuse "
        "gvfsd-fuse rw,user_id=1000,group_id=1000\n"
        "43 41 0:37 / /run/user/1000/doc rw,nosuid,nodev,relatime shared:280 - fuse.portal "
        "portal rw,user_id=1000,group_id=1000\n";
// The tmpfs drives of those mounts, the second one's letter given.
QString systemTmpfs(char second)
{
    // The text starts after the first letter's equals sign, because the caller writes that letter
    // itself: "F=" + systemTmpfs('G') gives "F=6:/run/ G=6:/run/user/1000/". The two letters have
    // to be consecutive, and nothing here checks it.
    return QStringLiteral("6:/run/ %1=6:/run/user/1000/").arg(QLatin1Char(second));
}
// Comes from the autofs line for binfmt_misc in SystemMounts. describe() puts automount points
// after the drives, so this text goes behind the last drive and before the automount points a row
// adds itself.
const QString SystemAutomount = QStringLiteral("auto:/proc/sys/fs/binfmt_misc/");

// Builds one mountinfo line: id, parent, device, root within the filesystem, mount point, mount
// options, an optional field, a lone dash, then type, source and superblock options. The mount
// point must already be escaped as the kernel does it, a space being written \040.
QByteArray mountLine(int id, const QByteArray &device, const QByteArray &root,
                     const QByteArray &mountPoint, const QByteArray &type, const QByteArray &source,
                     const QByteArray &options = "rw,relatime")
{
    // The options argument ends up behind the source, among the superblock options, while the
    // mount's own options stay "rw,relatime". The parent is 29 throughout, the id that the real
    // layouts give to their "/" mount.
    return QByteArray::number(id) + " 29 " + device + ' ' + root + ' ' + mountPoint
            + " rw,relatime shared:" + QByteArray::number(id) + " - " + type + ' ' + source + ' '
            + options + '\n';
}

// Adds loop-mounted squashfs images and tmpfs mounts in bulk, to show which of them use up
// letters. The ids start at 100 and 200, and those of the ZFS datasets at 300, so up to 100 of
// each stay distinct.
QByteArray snapsAndTmpfs(int snaps, int tmpfs)
{
    QByteArray lines;
    // For i = 3 this gives id 103, device 7:3, folder /snap/app3/23 and source /dev/loop3.
    for (int i = 0; i < snaps; ++i)
        lines += mountLine(100 + i, "7:" + QByteArray::number(i), "/",
                           "/snap/app" + QByteArray::number(i) + "/" + QByteArray::number(20 + i),
                           "squashfs", "/dev/loop" + QByteArray::number(i),
                           "ro,nodev,relatime,errors=continue,threads=single");
    // The devices count up from 0:60. The ZFS layout has its root on 0:69 and its datasets from
    // 0:70, so more than nine tmpfs in that row would make two filesystems share a device number.
    for (int i = 0; i < tmpfs; ++i)
        lines += mountLine(200 + i, "0:" + QByteArray::number(60 + i), "/",
                           "/tmp/t" + QByteArray::number(i), "tmpfs", "tmpfs",
                           "rw,nosuid,nodev,inode64");
    return lines;
}

// Ubuntu's zsys layout: one dataset per folder, each with a device of its own.
QByteArray zfsDatasets()
{
    // These 29 folders and the "/" that the row adds make up its 30 datasets. Their order is the
    // order of the mount lines, and so decides which folders get a letter and which end up beyond
    // Z.
    const QByteArrayList folders = {"/srv",
                                    "/usr",
                                    "/usr/local",
                                    "/var",
                                    "/var/games",
                                    "/var/lib",
                                    "/var/lib/AccountsService",
                                    "/var/lib/apt",
                                    "/var/lib/dpkg",
                                    "/var/lib/NetworkManager",
                                    "/var/log",
                                    "/var/mail",
                                    "/var/snap",
                                    "/var/spool",
                                    "/var/www",
                                    "/root",
                                    "/home/anne",
                                    "/home/bruno",
                                    "/home/chloe",
                                    "/home/david",
                                    "/home/emma",
                                    "/home/felix",
                                    "/home/gael",
                                    "/home/hugo",
                                    "/home/ines",
                                    "/home/jules",
                                    "/home/karim",
                                    "/home/lea",
                                    "/boot"};
    QByteArray lines;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QByteArray &folder = folders.at(i);
        // /boot sits in a pool of its own, and the home folders and /root under USERDATA, where
        // mid(6) drops the leading "/home/". The others append their path to the root dataset, so
        // /var/lib becomes rpool/ROOT/ubuntu_3x9kq2/var/lib.
        const QByteArray dataset = folder == "/boot" ? QByteArray("bpool/BOOT/ubuntu_3x9kq2")
                : folder.startsWith("/home/")        ? "rpool/USERDATA/" + folder.mid(6) + "_p1c7zm"
                : folder == "/root"                  ? QByteArray("rpool/USERDATA/root_p1c7zm")
                                                     : "rpool/ROOT/ubuntu_3x9kq2" + folder;
        // The devices run from 0:70 for /srv to 0:98 for /boot. No two datasets share one, so none
        // can pass for a second mount or a bind mount of another.
        lines += mountLine(int(300 + i), "0:" + QByteArray::number(70 + i), "/", folder, "zfs",
                           dataset, "rw,relatime,xattr,posixacl,casesensitive");
    }
    return lines;
}

// Expected text for a run of fixed drives on consecutive letters: 'D' with "/srv/" and "/usr/"
// gives "D=3:/srv/ E=3:/usr/". The folders need their closing slash already, and the list must end
// by Z, as the letter is simply counted up.
QString letters(char16_t first, const QStringList &folders)
{
    QStringList parts;
    for (const QString &folder : folders)
        parts << QStringLiteral("%1=3:%2").arg(QChar(first++)).arg(folder);
    return parts.join(u' ');
}

// Writes a file of a sysfs fixture, its folders made on the way.
void sysfsFile(const QString &root, const QString &path, const QByteArray &contents)
{
    // The result of mkpath isn't looked at, since a folder that could not be made shows up when
    // the file is opened.
    QDir().mkpath(QFileInfo(root + path).path());
    QFile file(root + path);
    // On failure QVERIFY marks the test as failed and returns from this helper, not from the test
    // function that called it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when the QFile goes out of scope on return, so the probe
    // finds the contents on disk.
    file.write(contents);
}

// Both paths are given relative to the fixture's root, which is put before each of them. The link
// thus leads into the temporary tree, not into the real /sys.
void sysfsLink(const QString &root, const QString &link, const QString &target)
{
    QDir().mkpath(QFileInfo(root + link).path());
    // QFile::link takes the existing folder first and the name of the new link second. It doesn't
    // replace an existing link, so each link name can be made just once per tree.
    QVERIFY(QFile::link(root + target, root + link));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row, so the names have to stay paired.
class TestDrives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realLayouts_data();
    void realLayouts();
    void rules_data();
    void rules();
    void rootTextUsesItsFirstCharacter();
    void blockDeviceProbe_data();
    void blockDeviceProbe();
    void thisMachine();
};

// Each row holds a mountinfo text and the string describe() should give for it. SystemMounts comes
// first in the texts, so that the virtual filesystems are seen before any disk.
void TestDrives::realLayouts_data()
{
    QTest::addColumn<QByteArray>("mountinfo");
    QTest::addColumn<QString>("drives");

    // Letters go by kind before position: "/" gets C, the other disk partitions follow in the
    // order of their lines, and the tmpfs come after them although /run is listed first. The
    // devtmpfs on /dev gets no letter.
    QTest::newRow("Debian ext4, /home on its own partition")
            << SystemMounts
                    + mountLine(29, "8:2", "/", "/", "ext4", "/dev/sda2", "rw,errors=remount-ro")
                    + mountLine(62, "8:3", "/", "/home", "ext4", "/dev/sda3")
                    + mountLine(65, "8:1", "/", "/boot/efi", "vfat", "/dev/sda1",
                                "rw,fmask=0077,dmask=0077,codepage=437,iocharset=ascii")
            << "C=3:/ D=3:/home/ E=3:/boot/efi/ F=" + systemTmpfs('G') + ' ' + SystemAutomount;

    // Both subvolumes share device 0:39, but neither /root nor /home lies inside the other, so
    // /home is a drive of its own. Going by the device number alone would lose it.
    QTest::newRow("Fedora btrfs, subvolumes root and home")
            << SystemMounts
                    + mountLine(29, "0:39", "/root", "/", "btrfs", "/dev/vda3",
                                "rw,seclabel,compress=zstd:1,space_cache=v2,subvolid=257,"
                                "subvol=/root")
                    + mountLine(60, "0:39", "/home", "/home", "btrfs", "/dev/vda3",
                                "rw,seclabel,compress=zstd:1,space_cache=v2,subvolid=256,"
                                "subvol=/home")
                    + mountLine(61, "252:2", "/", "/boot", "ext4", "/dev/vda2", "rw,seclabel")
                    + mountLine(62, "252:1", "/", "/boot/efi", "vfat", "/dev/vda1")
                    + mountLine(63, "0:40", "/", "/tmp", "tmpfs", "tmpfs",
                                "rw,seclabel,nr_inodes=1m")
            << "C=3:/ D=3:/home/ E=3:/boot/ F=3:/boot/efi/ G=" + systemTmpfs('H') + " I=6:/tmp/ "
                    + SystemAutomount;

    // The root /@home begins with the characters of /@ but isn't a folder below it, hence D. The
    // root /@/var/lib/lxd is below /@, which "/" already shows, so /srv/lxd gets no letter.
    QTest::newRow("Ubuntu btrfs, subvolumes @ and @home")
            << SystemMounts
                    + mountLine(29, "0:27", "/@", "/", "btrfs", "/dev/nvme0n1p2",
                                "rw,ssd,space_cache=v2,subvolid=256,subvol=/@")
                    + mountLine(70, "0:27", "/@home", "/home", "btrfs", "/dev/nvme0n1p2",
                                "rw,ssd,space_cache=v2,subvolid=257,subvol=/@home")
                    + mountLine(71, "259:1", "/", "/boot/efi", "vfat", "/dev/nvme0n1p1")
                    // A bind mount of a folder of "/" shows nothing new.
                    + mountLine(72, "0:27", "/@/var/lib/lxd", "/srv/lxd", "btrfs", "/dev/nvme0n1p2",
                                "rw,ssd,subvolid=256,subvol=/@")
            << "C=3:/ D=3:/home/ E=3:/boot/efi/ F=" + systemTmpfs('G') + ' ' + SystemAutomount;

    // The system's root is a snapshot that lies inside /@/.snapshots, mounted later. The later
    // mount shows more than "/" does and so gets D. The other subvolumes lie outside both and take
    // their letters in line order.
    QTest::newRow("openSUSE btrfs, snapshots and subvolumes")
            << SystemMounts
                    + mountLine(29, "0:32", "/@/.snapshots/1/snapshot", "/", "btrfs", "/dev/vda2",
                                "ro,space_cache=v2,subvolid=266,subvol=/@/.snapshots/1/snapshot")
                    + mountLine(50, "0:32", "/@/.snapshots", "/.snapshots", "btrfs", "/dev/vda2",
                                "rw,subvolid=265,subvol=/@/.snapshots")
                    + mountLine(51, "0:32", "/@/boot/grub2/x86_64-efi", "/boot/grub2/x86_64-efi",
                                "btrfs", "/dev/vda2",
                                "rw,subvolid=264,subvol=/@/boot/grub2/x86_64-efi")
                    + mountLine(52, "0:32", "/@/home", "/home", "btrfs", "/dev/vda2",
                                "rw,subvolid=263,subvol=/@/home")
                    + mountLine(53, "0:32", "/@/opt", "/opt", "btrfs", "/dev/vda2",
                                "rw,subvolid=262,subvol=/@/opt")
                    + mountLine(54, "0:32", "/@/root", "/root", "btrfs", "/dev/vda2",
                                "rw,subvolid=261,subvol=/@/root")
                    + mountLine(55, "0:32", "/@/srv", "/srv", "btrfs", "/dev/vda2",
                                "rw,subvolid=260,subvol=/@/srv")
                    + mountLine(56, "0:32", "/@/usr/local", "/usr/local", "btrfs", "/dev/vda2",
                                "rw,subvolid=259,subvol=/@/usr/local")
                    + mountLine(57, "0:32", "/@/var", "/var", "btrfs", "/dev/vda2",
                                "rw,subvolid=258,subvol=/@/var")
                    + mountLine(58, "253:1", "/", "/boot/efi", "vfat", "/dev/vda1")
            << "C=3:/ D=3:/.snapshots/ E=3:/boot/grub2/x86_64-efi/ F=3:/home/ G=3:/opt/ "
               "H=3:/root/ I=3:/srv/ J=3:/usr/local/ K=3:/var/ L=3:/boot/efi/ M="
                    + systemTmpfs('N') + ' ' + SystemAutomount;

    // Exactly 23 folders, as many as there are letters from D to Z. The datasets after /home/gael
    // and the EFI partition are expected beyond Z.
    const QStringList zfsFolders = {"/srv/",
                                    "/usr/",
                                    "/usr/local/",
                                    "/var/",
                                    "/var/games/",
                                    "/var/lib/",
                                    "/var/lib/AccountsService/",
                                    "/var/lib/apt/",
                                    "/var/lib/dpkg/",
                                    "/var/lib/NetworkManager/",
                                    "/var/log/",
                                    "/var/mail/",
                                    "/var/snap/",
                                    "/var/spool/",
                                    "/var/www/",
                                    "/root/",
                                    "/home/anne/",
                                    "/home/bruno/",
                                    "/home/chloe/",
                                    "/home/david/",
                                    "/home/emma/",
                                    "/home/felix/",
                                    "/home/gael/"};
    // Once the letters run out, fixed drives are still listed, in mount order, while the four
    // tmpfs, which would come after them, don't appear at all. The five snaps are absent here as
    // in any other row.
    QTest::newRow("Ubuntu ZFS on root, 30 datasets") << SystemMounts
                    + mountLine(29, "0:69", "/", "/", "zfs", "rpool/ROOT/ubuntu_3x9kq2",
                                "rw,relatime,xattr,posixacl,casesensitive")
                    + zfsDatasets()
                    + mountLine(90, "259:1", "/", "/boot/efi", "vfat", "/dev/nvme0n1p1")
                    + snapsAndTmpfs(5, 2)
                                                     << "C=3:/ " + letters(u'D', zfsFolders)
                    + " +/home/hugo/ +/home/ines/ +/home/jules/ +/home/karim/ +/home/lea/ +/boot/ "
                      "+/boot/efi/ "
                    + SystemAutomount;

    QTest::newRow("dual boot, Windows partition through ntfs3")
            << SystemMounts + mountLine(29, "259:2", "/", "/", "ext4", "/dev/nvme0n1p2")
                    + mountLine(60, "259:3", "/", "/mnt/windows", "ntfs3", "/dev/nvme0n1p3",
                                "rw,uid=1000,gid=1000,iocharset=utf8")
            << "C=3:/ D=3:/mnt/windows/ E=" + systemTmpfs('F') + ' ' + SystemAutomount;
    // Through FUSE the partition has the anonymous device 0:52, so just its source,
    // /dev/nvme0n1p3, tells that it is a local disk. The expected type is 3, as for ntfs3, and not
    // the 4 of a network share.
    QTest::newRow("dual boot, Windows partition through ntfs-3g (fuseblk)")
            << SystemMounts + mountLine(29, "259:2", "/", "/", "ext4", "/dev/nvme0n1p2")
                    + mountLine(60, "0:52", "/", "/media/anne/Windows", "fuseblk", "/dev/nvme0n1p3",
                                "rw,user_id=0,group_id=0,allow_other,blksize=4096")
            << "C=3:/ D=3:/media/anne/Windows/ E=" + systemTmpfs('F') + ' ' + SystemAutomount;

    // The 40 snaps use no letters. The EFI partition is the last line of the text and still gets
    // D, ahead of the twelve tmpfs, which take E to P: the two of SystemMounts and the ten added
    // here.
    QTest::newRow("laptop, 40 snaps and 10 tmpfs")
            << SystemMounts + mountLine(29, "259:2", "/", "/", "ext4", "/dev/nvme0n1p2")
                    + snapsAndTmpfs(40, 10)
                    + mountLine(99, "259:1", "/", "/boot/efi", "vfat", "/dev/nvme0n1p1")
            << "C=3:/ D=3:/boot/efi/ E=6:/run/ F=6:/run/user/1000/ G=6:/tmp/t0/ H=6:/tmp/t1/ "
               "I=6:/tmp/t2/ J=6:/tmp/t3/ K=6:/tmp/t4/ L=6:/tmp/t5/ M=6:/tmp/t6/ N=6:/tmp/t7/ "
               "O=6:/tmp/t8/ P=6:/tmp/t9/ "
                    + SystemAutomount;

    // The \040 in the mount point must come out as a space in the folder. The probe reports 8:17
    // as removable, which gives type 2 and a letter after the tmpfs instead of one among the fixed
    // disks.
    QTest::newRow("USB stick") << SystemMounts + mountLine(29, "8:2", "/", "/", "ext4", "/dev/sda2")
                    + mountLine(80, "8:17", "/", "/media/anne/CLE\\040USB", "vfat", "/dev/sdb1",
                                "rw,nosuid,nodev,uid=1000,gid=1000,shortname=mixed,utf8=1")
                               << "C=3:/ D=" + systemTmpfs('E') + " F=2:/media/anne/CLE USB/ "
                    + SystemAutomount;

    // /mnt/nas has two lines, the autofs trigger and the share mounted over it, and appears both
    // as drive F and as an automount point. /mnt/archives has just its trigger, so it is listed as
    // an automount point without a letter.
    QTest::newRow("NFS share behind a systemd automount, mounted and not")
            << SystemMounts + mountLine(29, "8:2", "/", "/", "ext4", "/dev/sda2")
                    + mountLine(81, "0:45", "/", "/mnt/nas", "autofs", "systemd-1",
                                "rw,fd=51,pgrp=1,timeout=0,minproto=5,maxproto=5,direct")
                    + mountLine(82, "0:53", "/", "/mnt/nas", "nfs4", "nas.local:/export/jeux",
                                "rw,vers=4.2,rsize=1048576,wsize=1048576,hard,proto=tcp")
                    + mountLine(83, "0:46", "/", "/mnt/archives", "autofs", "systemd-1",
                                "rw,fd=52,pgrp=1,timeout=0,minproto=5,maxproto=5,direct")
            << "C=3:/ D=" + systemTmpfs('E') + " F=4:/mnt/nas/ " + SystemAutomount
                    + " auto:/mnt/nas/ auto:/mnt/archives/";
}

void TestDrives::realLayouts()
{
    QFETCH(QByteArray, mountinfo);
    QFETCH(QString, drives);
    const QString got = describe(platform::driveTableFromMountinfo(mountinfo, FixtureProbe()));
    // Logged before the comparison, so the complete table can be read for passing rows too.
    qInfo("%s: %s", QTest::currentDataTag(), qPrintable(got));
    QCOMPARE(got, drives);
}

// Short texts that each isolate one rule of the table. They leave out SystemMounts, so the
// expected strings hold no automount points.
void TestDrives::rules_data()
{
    QTest::addColumn<QByteArray>("mountinfo");
    QTest::addColumn<QString>("drives");

    // After the fixed disks and the tmpfs, removable, network and optical drives share one
    // sequence in line order: the sshfs mount is J, behind the DVD, although the other network
    // share is H. The ext4 image on /dev/loop2 gets no letter, so being on a loop device counts,
    // not just being squashfs.
    QTest::newRow("every kind of drive")
            << QByteArray("22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                          "23 22 0:21 / /proc rw shared:12 - proc proc rw\n"
                          "26 22 0:25 / /run rw shared:5 - tmpfs tmpfs rw\n"
                          "27 22 259:3 / /home rw,relatime shared:30 - ext4 /dev/nvme0n1p3 rw\n"
                          "28 22 7:1 / /snap/core22/1122 ro shared:31 - squashfs /dev/loop1 ro\n"
                          "29 22 8:17 / /media/me/CLE\\040USB rw shared:40 - vfat /dev/sdb1 rw\n"
                          "30 22 0:50 / /mnt/nas rw shared:41 - nfs4 nas:/export rw\n"
                          "31 22 11:0 / /media/me/DVD ro shared:42 - iso9660 /dev/sr0 ro\n"
                          "33 22 259:3 /shared /srv/bind rw shared:30 - ext4 /dev/nvme0n1p3 rw\n"
                          "34 22 259:4 / /mnt/windows rw shared:44 - fuseblk /dev/nvme0n1p4 rw\n"
                          "35 22 0:52 / /mnt/cloud rw shared:45 - fuse.sshfs me@host: rw\n"
                          "36 22 7:2 / /mnt/image rw shared:46 - ext4 /dev/loop2 rw\n")
            << "C=3:/ D=3:/home/ E=3:/mnt/windows/ F=6:/run/ G=2:/media/me/CLE USB/ "
               "H=4:/mnt/nas/ I=5:/media/me/DVD/ J=4:/mnt/cloud/";
    // C stands for "/" even when that is an overlay with no disk behind it. /data shows a mere
    // folder of its disk, but no other mount shows that disk, so it becomes a drive.
    QTest::newRow("container whose overlay root is not a disk")
            << QByteArray("500 400 0:60 / / rw - overlay overlay rw,lowerdir=/a\n"
                          "501 500 0:61 / /proc rw - proc proc rw\n"
                          "502 500 254:0 /var/lib/docker/volumes/x /data rw - ext4 /dev/vda rw\n"
                          "503 500 0:62 / /dev/shm rw - tmpfs shm rw\n")
            << "C=3:/ D=3:/data/ E=6:/dev/shm/";
    // C is expected to be there without any line for "/", because programs in the chroot still
    // have a root folder.
    QTest::newRow("chroot whose root is not listed")
            << QByteArray("501 500 0:61 / /proc rw - proc proc rw\n") << "C=3:/";
    // /data-again repeats the device and root of /data, /srv/photos shows a folder inside it, and
    // /root-again repeats "/": none gets a letter. /pool does, though its source names a dataset
    // and not a device file.
    QTest::newRow("second mount and bind mounts of one partition")
            << QByteArray("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "2 1 8:2 / /data rw - xfs /dev/sda2 rw\n"
                          "3 1 8:2 / /data-again rw - xfs /dev/sda2 rw\n"
                          "4 1 8:2 /photos /srv/photos rw - xfs /dev/sda2 rw\n"
                          "5 1 8:1 / /root-again rw - ext4 /dev/sda1 rw\n"
                          "6 1 0:70 / /pool rw - zfs tank/data rw\n")
            << "C=3:/ D=3:/data/ E=3:/pool/";
    // A plain prefix test would take /@home for a part of /@ and drop drive D. /@/var and
    // /@home/anne/jeux really are inside roots already shown, so they add nothing.
    QTest::newRow("roots compared by whole components")
            << QByteArray("1 0 0:30 /@ / rw - btrfs /dev/sda2 rw\n"
                          "2 1 0:30 /@home /home rw - btrfs /dev/sda2 rw\n"
                          "3 1 0:30 /@/var /var rw - btrfs /dev/sda2 rw\n"
                          "4 1 0:30 /@home/anne/jeux /jeux rw - btrfs /dev/sda2 rw\n")
            << "C=3:/ D=3:/home/";
    // "/" shows the folder /sub and /top the whole filesystem, which makes /top a drive of its
    // own. /sub/x is already reachable through "/", so the mount on /x adds no letter.
    QTest::newRow("the folder a later mount covers stays with its drive")
            << QByteArray("1 0 0:30 /sub / rw - btrfs /dev/sda2 rw\n"
                          "2 1 0:30 / /top rw - btrfs /dev/sda2 rw\n"
                          "3 1 0:30 /sub/x /x rw - btrfs /dev/sda2 rw\n")
            << "C=3:/ D=3:/top/";
    // Both folders are mounted twice from different devices. Paths lead to the topmost mount, so a
    // folder must give one drive and not two.
    QTest::newRow("a mount covered by a later one on the same folder")
            << QByteArray("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "2 1 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
                          "3 1 8:2 / /data rw - ext4 /dev/sda2 rw\n"
                          "4 1 0:27 / /dev/shm rw - tmpfs tmpfs rw\n"
                          "5 1 8:3 / /data rw - ext4 /dev/sda3 rw\n")
            << "C=3:/ D=3:/data/ E=6:/dev/shm/";
    // The text has a lone word, an empty line and a line with three fields before its dash, too
    // few to hold a mount point. They must neither add a drive nor stop the parsing.
    QTest::newRow("malformed lines ignored")
            << QByteArray("garbage\n\n1 0 8:1 / / rw - ext4 /dev/sda1 rw\n1 2 3 - x\n") << "C=3:/";
    // Empty input gives the same table as the chroot: C alone.
    QTest::newRow("nothing listed") << QByteArray() << "C=3:/";
}

void TestDrives::rules()
{
    QFETCH(QByteArray, mountinfo);
    QFETCH(QString, drives);
    QCOMPARE(describe(platform::driveTableFromMountinfo(mountinfo, FixtureProbe())), drives);
}

// GetDriveTypeW takes a root text such as "C:", and its first character picks the drive, in either
// case.
void TestDrives::rootTextUsesItsFirstCharacter()
{
    const auto table = platform::driveTableFromMountinfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n",
                                                         FixtureProbe());
    QCOMPARE(table.GetDriveTypeW(QStringLiteral("C:")), platform::DRIVE_FIXED);
    QCOMPARE(table.GetDriveTypeW(QStringLiteral("c:")), platform::DRIVE_FIXED);
    // A is a valid letter with no drive in this table. The space on the next line is no letter at
    // all and sorts before 'A', so it must be turned away before it can serve as an offset into
    // the letters.
    QCOMPARE(table.GetDriveTypeW(QStringLiteral("A:")), platform::DRIVE_NO_ROOT_DIR);
    QCOMPARE(table.GetDriveTypeW(QStringLiteral(" :")), platform::DRIVE_NO_ROOT_DIR);
}

// Rows for the real probe. The device numbers and names refer to the sysfs tree built in
// blockDeviceProbe(), so a new row needs its folder and links there unless it is meant to be
// unknown.
void TestDrives::blockDeviceProbe_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("removable");

    // The fixture's "removable" file holds 0 for this disk, so the answer has to come from the USB
    // part of its device path. The SD card below is in the same position, with an mmc path.
    QTest::newRow("USB disk") << QByteArray("8:16") << QByteArray("/dev/sdb") << true;
    QTest::newRow("partition of a USB disk")
            << QByteArray("8:17") << QByteArray("/dev/sdb1") << true;
    QTest::newRow("SD card in an MMC reader")
            << QByteArray("179:1") << QByteArray("/dev/mmcblk0p1") << true;
    // The opposite case: nothing in this SATA path hints at a removable disk, but its flag is 1.
    QTest::newRow("disk marked removable") << QByteArray("8:32") << QByteArray("/dev/sdc") << true;
    QTest::newRow("partition whose flag lives in its disk's folder")
            << QByteArray("8:33") << QByteArray("/dev/sdc1") << true;
    QTest::newRow("internal NVMe partition")
            << QByteArray("259:2") << QByteArray("/dev/nvme0n1p2") << false;
    // The tree has no /dev/block entry for 0:50, so the probe must fall back on the source and
    // look up sdb1 in /class/block. The next row takes the same way and ends at an internal disk.
    QTest::newRow("fuseblk anonymous device on a USB disk")
            << QByteArray("0:50") << QByteArray("/dev/sdb1") << true;
    QTest::newRow("btrfs anonymous device on an internal disk")
            << QByteArray("0:51") << QByteArray("/dev/nvme0n1p2") << false;
    // Neither the number nor the name exists in the tree, and a disk that can't be looked up
    // counts as not removable.
    QTest::newRow("device unknown to sysfs")
            << QByteArray("8:99") << QByteArray("/dev/sdz") << false;
}

void TestDrives::blockDeviceProbe()
{
    QFETCH(QByteArray, device);
    QFETCH(QByteArray, source);
    QFETCH(bool, removable);

    // A sysfs tree as the kernel lays it out: /sys/dev/block and /sys/class/block link into
    // /sys/devices, where a partition is a folder of its disk.
    QTemporaryDir dir;
    // The tree is built anew for each row, and QTemporaryDir deletes it when the function ends, so
    // dir has to outlive the probe.
    const QString sys = dir.path();
    const QString usb = "/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/"
                        "6:0:0:0/block/sdb";
    const QString mmc = "/devices/platform/soc/fe340000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0";
    const QString sata =
            "/devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdc";
    const QString nvme = "/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
    // The "removable" file is written in the disks' folders and not in those of their partitions,
    // as in the kernel's tree. For 8:33 the probe therefore has to go from sdc1 up to sdc to find
    // the 1.
    sysfsFile(sys, usb + "/removable", "0\n");
    sysfsFile(sys, usb + "/sdb1/partition", "1\n");
    sysfsFile(sys, mmc + "/removable", "0\n");
    sysfsFile(sys, mmc + "/mmcblk0p1/partition", "1\n");
    sysfsFile(sys, sata + "/removable", "1\n");
    sysfsFile(sys, sata + "/sdc1/partition", "1\n");
    sysfsFile(sys, nvme + "/removable", "0\n");
    sysfsFile(sys, nvme + "/nvme0n1p2/partition", "2\n");
    // Maps device numbers to folders. Whole disks are entered for USB and SATA, and partitions for
    // all four disks.
    const QList<std::pair<QString, QString>> devices = {
            {"8:16", usb},  {"8:17", usb + "/sdb1"},  {"179:1", mmc + "/mmcblk0p1"},
            {"8:32", sata}, {"8:33", sata + "/sdc1"}, {"259:2", nvme + "/nvme0n1p2"}};
    for (const auto &[majorMinor, folder] : devices) {
        // Each folder is linked twice, by number and by name. section(u'/', -1) takes the last
        // part of the path, so the folder of 8:17 is linked as /class/block/sdb1.
        sysfsLink(sys, "/dev/block/" + majorMinor, folder);
        sysfsLink(sys, "/class/block/" + folder.section(u'/', -1), folder);
    }

    QCOMPARE(platform::BlockDeviceProbe(sys).isRemovable(device, source), removable);
}

// Compares the table of the running system with its own mountinfo. The drives differ from machine
// to machine, so it checks properties that hold for any of them and not a fixed string.
void TestDrives::thisMachine()
{
    // C is "/" whatever the machine mounts, which the rules' table shows for every layout: here,
    // only what this machine's own mounts make of the other drives.
    const platform::DriveTable table = platform::systemDriveTable();

    QFile mountinfo(QStringLiteral("/proc/self/mountinfo"));
    QVERIFY(mountinfo.open(QIODevice::ReadOnly));
    // Filesystem types that must not turn into drives: kernel interfaces, automount triggers and
    // the squashfs images of snaps.
    static const QByteArrayList pseudo = {
            "proc",   "sysfs",     "devtmpfs", "devpts",     "cgroup",     "cgroup2",  "autofs",
            "mqueue", "debugfs",   "tracefs",  "securityfs", "pstore",     "configfs", "squashfs",
            "bpf",    "hugetlbfs", "fusectl",  "efivarfs",   "binfmt_misc"};
    QStringList pseudoFolders;
    for (const QByteArray &line : mountinfo.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the lone dash varies, so the type is found from the
        // dash and not at a fixed position. In the sample lines with one shared: field the dash
        // has index 7 and the type index 8.
        const qsizetype dash = fields.indexOf("-");
        // The dash has to come after index 4, where the mount point stands. This also skips the
        // empty piece behind the last newline, where indexOf gives -1. "/" is left out because C
        // stands for it whatever its type.
        if (dash > 4 && dash + 1 < fields.size() && pseudo.contains(fields.at(dash + 1))
            && fields.at(4) != "/")
            pseudoFolders << QFile::decodeName(fields.at(4)) + u'/';
    }
    // Collects the folders of the lettered drives and of those beyond Z. Automount points are not
    // added, since they are autofs folders, a type in the list above.
    QStringList roots = table.fixedBeyondZ();
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        if (table.drive(QChar(letter)).type != platform::DRIVE_NO_ROOT_DIR)
            roots << table.drive(QChar(letter)).rootFolder;
    }
    qInfo("this machine: %s", qPrintable(describe(table)));
    // as_const keeps the range loop from detaching the Qt list, which would copy it if it were
    // shared.
    for (const QString &root : std::as_const(roots)) {
        QVERIFY2(QDir(root).exists(), qPrintable(root));
        // Both sides end in a slash, added above to the mount points, so whole folder names are
        // compared.
        QVERIFY2(!pseudoFolders.contains(root), qPrintable(root));
    }
}

// Needs no display, as it creates a QCoreApplication. The .moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDrives)
#include "tst_drives.moc"
