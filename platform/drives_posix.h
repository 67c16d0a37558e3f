#pragma once

// The Linux backend's own view of the drives: how a mountinfo text becomes a drive table. Only
// the backend and its tests include this.

#include "drives.h"

#include <QByteArray>
#include <QString>

namespace platform {

// What the drive table needs to know of a block device, read from a sysfs tree.
class BlockDeviceProbe
{
public:
    explicit BlockDeviceProbe(QString sysfsRoot = QStringLiteral("/sys"));
    virtual ~BlockDeviceProbe() = default;

    // True when the device of a mount is a removable disk or hangs off a USB or MMC bus. The
    // source names the device where the mount's "major:minor" is an anonymous one (btrfs,
    // fuseblk).
    virtual bool isRemovable(const QByteArray &majorMinor, const QByteArray &source) const;

private:
    QString m_sysfsRoot;
};

// The drive table of the mounts that a mountinfo text lists.
DriveTable driveTableFromMountinfo(const QByteArray &mountinfo, const BlockDeviceProbe &probe);

} // namespace platform
