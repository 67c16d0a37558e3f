#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace platform {

// Windows' drive type codes. <windows.h> defines the same names as macros of the same values:
// a Windows backend that includes it uses them unqualified, and they stand for these.
#ifndef DRIVE_FIXED
inline constexpr int DRIVE_UNKNOWN = 0;
inline constexpr int DRIVE_NO_ROOT_DIR = 1;
inline constexpr int DRIVE_REMOVABLE = 2;
inline constexpr int DRIVE_FIXED = 3;
inline constexpr int DRIVE_REMOTE = 4;
inline constexpr int DRIVE_CDROM = 5;
inline constexpr int DRIVE_RAMDISK = 6;
#endif

struct Drive
{
    int type = DRIVE_NO_ROOT_DIR;
    QString rootFolder; // ends with the separator; empty without a drive
};

// The drives of the letters A to Z, the fixed drives that found no letter, and the folders that
// a walk must never open.
class DriveTable
{
public:
    // The type of the drive named by a root text whose first character is its letter. Named
    // after the Windows call it stands for, in the spelling that <windows.h> leaves alone.
    int GetDriveTypeW(const QString &root) const;
    const Drive &drive(QChar letter) const;
    void set(QChar letter, Drive drive);

    // Root folders of fixed drives beyond Z, in the order they are walked after Z.
    const QStringList &fixedBeyondZ() const { return m_fixedBeyondZ; }
    void addFixedBeyondZ(const QString &rootFolder) { m_fixedBeyondZ.append(rootFolder); }

    // Folders, ending with the separator, that the system fills only when they are opened (a
    // network share behind an automount point): opening one could block a walk for minutes.
    const QStringList &automountPoints() const { return m_automountPoints; }
    void addAutomountPoint(const QString &folder) { m_automountPoints.append(folder); }

private:
    std::array<Drive, 26> m_drives;
    QStringList m_fixedBeyondZ;
    QStringList m_automountPoints;
};

// The drive table of this machine now.
DriveTable systemDriveTable();

} // namespace platform
