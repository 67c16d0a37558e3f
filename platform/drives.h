#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace platform {

// Windows' drive type codes.
inline constexpr int DRIVE_UNKNOWN = 0;
inline constexpr int DRIVE_NO_ROOT_DIR = 1;
inline constexpr int DRIVE_REMOVABLE = 2;
inline constexpr int DRIVE_FIXED = 3;
inline constexpr int DRIVE_REMOTE = 4;
inline constexpr int DRIVE_CDROM = 5;
inline constexpr int DRIVE_RAMDISK = 6;

struct Drive
{
    int type = DRIVE_NO_ROOT_DIR;
    QString rootFolder; // ends with the separator; empty without a drive
};

// The drives of the letters A to Z.
class DriveTable
{
public:
    // The type of the drive named by a root text whose first character is its letter.
    int GetDriveType(const QString &root) const;
    const Drive &drive(QChar letter) const;
    void set(QChar letter, Drive drive);

private:
    std::array<Drive, 26> m_drives;
};

// What the drive table needs to know of a block device, replaceable by tests.
class BlockDeviceProbe
{
public:
    virtual ~BlockDeviceProbe() = default;
    // True when the device "major:minor" is a removable disk or hangs off a USB or MMC bus.
    virtual bool isRemovable(const QByteArray &majorMinor) const;
};

// The drive table of the mounts that a mountinfo text lists.
DriveTable driveTableFromMountinfo(const QByteArray &mountinfo, const BlockDeviceProbe &probe);

// The drive table of this machine now.
DriveTable systemDriveTable();

} // namespace platform
