#pragma once

#include "ListeDossiers.h"

#include "platform/readahead.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class DriveTable;
class WalkFolder;
} // namespace platform

namespace search {

// Told of each folder the walk enters, before the folder is tested.
class Progress
{
public:
    virtual ~Progress() = default;
    virtual void entered(std::string_view nativeFolder) = 0;
};

// The walk for the configuration file: depth first, a folder before its sub-folders, in the
// order the system lists them. It stops at the first folder that holds the file and is not yet
// among the accepted folders, and appends that folder to them.
//
// It enters no link, no folder of another device and no automount point, and no folder whose
// path the system could not open, which bounds its depth. It never reports a folder whose path
// does not survive the conversion to text and back, since nothing could open it afterwards.
class RechercheDisque
{
public:
    RechercheDisque(
            const QString &fileName, ListeDossiers &dossiersTrouves, Progress &progress,
            platform::ReadAhead::Mode readAhead = platform::ReadAhead::Mode::WhenDiskIsRead);

    // Every fixed drive of the table, letters A to Z, then those beyond Z. The root text's first
    // character is set to each letter in turn before the drive's type is asked.
    bool parcourirMachine(const platform::DriveTable &drives, QString &racineLecteur);

    // A folder path ending with the separator, and every folder below it.
    bool parcourirDossier(const QString &path);

    // Makes a running walk end at the next folder, as if it had found nothing. Safe from any
    // thread.
    void stop()
    {
        m_stopped.store(true, std::memory_order_relaxed);
        m_readAhead.stop();
    }
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }

private:
    bool walk(platform::WalkFolder &folder);
    bool accepted() const;
    bool enters(const std::string &path) const;

    const QByteArray m_fileName;
    ListeDossiers &m_dossiersTrouves;
    Progress &m_progress;
    std::string m_path; // native path of the folder being walked, ending with "/"
    std::string m_order; // where it comes in the walk, for the read-ahead
    size_t m_longestFolder; // bytes of a folder path that leave room for the file's name
    std::vector<std::string> m_automountPoints; // native, ending with "/"
    std::atomic<bool> m_stopped = false;
    platform::ReadAhead m_readAhead;
};

} // namespace search
