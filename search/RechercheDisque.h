#pragma once

#include "ListeDossiers.h"

#include <QString>

#include <string>
#include <string_view>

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
class RechercheDisque
{
public:
    RechercheDisque(const QString &fileName, ListeDossiers &dossiersTrouves, Progress &progress);

    // Every fixed drive of the table, letters A to Z. The root text's first character is set to
    // each letter in turn before the drive's type is asked.
    bool machine(const platform::DriveTable &drives, QString &racineLecteur);

    // A folder path ending with the separator, and every folder below it.
    bool dossier(const QString &path);

private:
    bool walk(platform::WalkFolder &folder);
    bool accepted() const;

    const QByteArray m_fileName;
    ListeDossiers &m_dossiersTrouves;
    Progress &m_progress;
    std::string m_path; // native path of the folder being walked, ending with "/"
};

} // namespace search
