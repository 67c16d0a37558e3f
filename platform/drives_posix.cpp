#include "drives.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

constexpr int NoLetter = -1;

// Mountinfo escapes blanks and backslashes in paths as three octal digits.
QByteArray unescape(const QByteArray &field)
{
    auto isOctal = [](char c) {
        return c >= '0' && c <= '7';
    };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && isOctal(field.at(i + 1))
            && isOctal(field.at(i + 2)) && isOctal(field.at(i + 3))) {
            out.append(char(field.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            out.append(field.at(i));
        }
    }
    return out;
}

struct Mount
{
    QByteArray device; // major:minor
    QByteArray root;
    QByteArray mountPoint;
    QByteArray type;
    QByteArray source;
};

bool parse(const QByteArray &line, Mount &mount)
{
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size())
        return false;
    mount.device = fields.at(2);
    mount.root = unescape(fields.at(3));
    mount.mountPoint = unescape(fields.at(4));
    mount.type = fields.at(dash + 1);
    mount.source = unescape(fields.at(dash + 2));
    return true;
}

int typeOf(const Mount &mount, const BlockDeviceProbe &probe)
{
    static const QByteArrayList remote = {"nfs",        "nfs4",        "cifs", "smb3",      "smbfs",
                                          "ncpfs",      "afs",         "ceph", "glusterfs", "9p",
                                          "fuse.sshfs", "fuse.rclone", "davfs"};
    const QByteArray &t = mount.type;
    if (remote.contains(t))
        return DRIVE_REMOTE;
    if (t == "iso9660" || t == "udf" || mount.source.startsWith("/dev/sr"))
        return DRIVE_CDROM;
    if (t == "tmpfs" || t == "ramfs")
        return DRIVE_RAMDISK;
    if (t == "zfs")
        return DRIVE_FIXED;
    // Images mounted from files (snaps, loops) are not disks of the machine.
    if (!mount.source.startsWith("/dev/") || mount.source.startsWith("/dev/loop") || t == "squashfs"
        || t == "overlay" || (t.startsWith("fuse") && t != "fuseblk"))
        return NoLetter;
    return probe.isRemovable(mount.device) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

QString rootFolderOf(const QByteArray &mountPoint)
{
    QString folder = QFile::decodeName(mountPoint);
    return folder.endsWith(Separateur) ? folder : folder + Separateur;
}

} // namespace

int DriveTable::GetDriveType(const QString &root) const
{
    return root.isEmpty() ? DRIVE_NO_ROOT_DIR : drive(root.at(0)).type;
}

const Drive &DriveTable::drive(QChar letter) const
{
    static const Drive none;
    const int index = letter.toUpper().unicode() - u'A';
    return index >= 0 && index < 26 ? m_drives[index] : none;
}

void DriveTable::set(QChar letter, Drive drive)
{
    const int index = letter.toUpper().unicode() - u'A';
    if (index >= 0 && index < 26)
        m_drives[index] = std::move(drive);
}

bool BlockDeviceProbe::isRemovable(const QByteArray &majorMinor) const
{
    // fuseblk reports an anonymous device: nothing to learn from sysfs, and such mounts are
    // Windows partitions of the machine's own disks as a rule.
    const QString device =
            QFileInfo(QStringLiteral("/sys/dev/block/") + QString::fromLatin1(majorMinor))
                    .canonicalFilePath();
    if (device.isEmpty())
        return false;
    if (device.contains(QLatin1String("/usb")) || device.contains(QLatin1String("/mmc")))
        return true;
    // A partition's "removable" flag lives in its disk's folder.
    QDir disk(device);
    if (QFile::exists(disk.filePath(QStringLiteral("partition"))))
        disk.cdUp();
    QFile removable(disk.filePath(QStringLiteral("removable")));
    return removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1";
}

DriveTable driveTableFromMountinfo(const QByteArray &mountinfo, const BlockDeviceProbe &probe)
{
    DriveTable table;
    QByteArrayList devices;
    QList<Mount> mounts;
    for (const QByteArray &line : mountinfo.split('\n')) {
        Mount mount;
        if (parse(line.trimmed(), mount))
            mounts.append(mount);
    }

    // C is the root file system, whatever it is made of.
    for (const Mount &mount : std::as_const(mounts)) {
        if (mount.mountPoint == "/") {
            table.set(u'C', {DRIVE_FIXED, Separateur});
            devices.append(mount.device);
            break;
        }
    }

    char16_t letter = u'D';
    for (const Mount &mount : std::as_const(mounts)) {
        if (letter > u'Z')
            break;
        if (mount.mountPoint == "/" || mount.root != "/" || devices.contains(mount.device))
            continue;
        const int type = typeOf(mount, probe);
        if (type == NoLetter)
            continue;
        devices.append(mount.device);
        table.set(QChar(letter++), {type, rootFolderOf(mount.mountPoint)});
    }
    return table;
}

DriveTable systemDriveTable()
{
    QFile mountinfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountinfo.open(QIODevice::ReadOnly)) {
        DriveTable rootOnly;
        rootOnly.set(u'C', {DRIVE_FIXED, Separateur});
        return rootOnly;
    }
    return driveTableFromMountinfo(mountinfo.readAll(), BlockDeviceProbe());
}

} // namespace platform
