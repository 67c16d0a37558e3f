#include "drives_posix.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace platform {

namespace {

constexpr int NoDrive = -1;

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
    QByteArray root; // the folder of the file system that the mount shows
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
    // Images mounted from files (snaps, loops) are not disks of the machine; pseudo file
    // systems have no device at all.
    if (!mount.source.startsWith("/dev/") || mount.source.startsWith("/dev/loop") || t == "squashfs"
        || t == "overlay" || (t.startsWith("fuse") && t != "fuseblk"))
        return NoDrive;
    return probe.isRemovable(mount.device, mount.source) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

QString folderOf(const QByteArray &mountPoint)
{
    QString folder = QFile::decodeName(mountPoint);
    return folder.endsWith(Separateur) ? folder : folder + Separateur;
}

// Whether a root field lies inside another, compared by whole path components.
bool liesInside(const QByteArray &root, const QByteArray &outer)
{
    if (outer == "/" || root == outer)
        return true;
    return root.startsWith(outer) && root.at(outer.size()) == '/';
}

// A drive whose files another drive listed earlier already shows: a bind mount of one of its
// folders, or a second mount of the same partition.
bool shownBy(const Mount &mount, const QList<const Mount *> &drives)
{
    for (const Mount *drive : drives) {
        if (drive->device == mount.device && liesInside(mount.root, drive->root))
            return true;
    }
    return false;
}

} // namespace

int DriveTable::GetDriveTypeW(const QString &root) const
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

BlockDeviceProbe::BlockDeviceProbe(QString sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) { }

bool BlockDeviceProbe::isRemovable(const QByteArray &majorMinor, const QByteArray &source) const
{
    // Btrfs and fuseblk mounts report an anonymous device (major 0): the source names the
    // partition instead.
    const QString link = majorMinor.startsWith("0:")
            ? m_sysfsRoot + QStringLiteral("/class/block/")
                    + QFile::decodeName(source.mid(source.lastIndexOf('/') + 1))
            : m_sysfsRoot + QStringLiteral("/dev/block/") + QString::fromLatin1(majorMinor);
    const QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty())
        return false;
    const QString bus = device.mid(QFileInfo(m_sysfsRoot).canonicalFilePath().size());
    if (bus.contains(QLatin1String("/usb")) || bus.contains(QLatin1String("/mmc")))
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
    QList<Mount> mounts;
    for (const QByteArray &line : mountinfo.split('\n')) {
        Mount mount;
        if (parse(line.trimmed(), mount))
            mounts.append(mount);
    }

    DriveTable table;
    // C is the root file system, whatever it is made of, and also where "/" is not listed (a
    // chroot). Of several mounts on "/", the last one listed is the one seen.
    table.set(u'C', {DRIVE_FIXED, Separateur});
    QList<const Mount *> drives;
    for (auto it = mounts.crbegin(); it != mounts.crend(); ++it) {
        if (it->mountPoint == "/") {
            drives.append(&*it);
            break;
        }
    }

    struct Found
    {
        int type;
        QString rootFolder;
    };
    QList<Found> fixed;
    QList<Found> others;
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const Mount &mount = mounts.at(i);
        // Even with its share mounted over it: reaching the share could block.
        if (mount.type == "autofs") {
            table.addAutomountPoint(folderOf(mount.mountPoint));
            continue;
        }
        // A mount that a later one covers shows nothing.
        if (std::any_of(mounts.cbegin() + i + 1, mounts.cend(),
                        [&](const Mount &later) { return later.mountPoint == mount.mountPoint; }))
            continue;
        if (mount.mountPoint == "/")
            continue;
        const int type = typeOf(mount, probe);
        if (type == NoDrive || shownBy(mount, drives))
            continue;
        drives.append(&mount);
        (type == DRIVE_FIXED ? fixed : others).append({type, folderOf(mount.mountPoint)});
    }

    char16_t letter = u'D';
    for (const Found &drive : std::as_const(fixed)) {
        if (letter <= u'Z')
            table.set(QChar(letter++), {drive.type, drive.rootFolder});
        else
            table.addFixedBeyondZ(drive.rootFolder);
    }
    for (const Found &drive : std::as_const(others)) {
        if (letter <= u'Z')
            table.set(QChar(letter++), {drive.type, drive.rootFolder});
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
