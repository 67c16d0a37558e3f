/*
 * Walks folder trees depth first until one holds the wanted file. A single path and a single order
 * key serve the whole recursion: each level appends its sub-folder's part, goes down, then cuts
 * both back. A find is appended to the accepted list before true travels up through the levels, so
 * the caller reads it there and not from the path.
 */
#include "RechercheDisque.h"

#include "platform/drives.h"
#include "platform/walkfolder.h"

#include <QFile>

#include <algorithm>

namespace search {

// The name is declared before the limit, so its size is known here. With a system limit of 4096
// bytes and a name of 10, a folder path may take 4085: the last byte is for the terminating null.
RechercheDisque::RechercheDisque(const QString &fileName, ListeDossiers &dossiersTrouves,
                                 Progress &progress, platform::ReadAhead::Mode readAhead)
    : m_fileName(QFile::encodeName(fileName)), m_dossiersTrouves(dossiersTrouves),
      m_progress(progress),
      m_longestFolder(platform::WalkFolder::maxPathBytes() - size_t(m_fileName.size()) - 1),
      m_readAhead(readAhead)
{ }

bool RechercheDisque::parcourirMachine(const platform::DriveTable &drives, QString &racineLecteur)
{
    m_automountPoints.clear();
    for (const QString &folder : drives.automountPoints())
        m_automountPoints.push_back(QFile::encodeName(folder).toStdString());

    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        // The text must not be empty. It keeps the letter of the drive where the walk succeeded; a
        // find beyond Z, or none, leaves it at Z.
        racineLecteur[0] = QChar(letter);
        if (drives.GetDriveTypeW(racineLecteur) != platform::DRIVE_FIXED)
            continue;
        if (parcourirDossier(drives.drive(QChar(letter)).rootFolder))
            return true;
    }
    // Fixed drives that found no letter are disks all the same.
    for (const QString &rootFolder : drives.fixedBeyondZ()) {
        if (parcourirDossier(rootFolder))
            return true;
    }
    return false;
}

bool RechercheDisque::parcourirDossier(const QString &path)
{
    m_path = QFile::encodeName(path).toStdString();
    m_order.clear();
    // A stop is never undone, so the drives still to come each end here unopened.
    if (stopped())
        return false;
    platform::WalkFolder folder;
    if (folder.open(m_path.c_str()) != platform::WalkFolder::Opened::Yes) {
        m_progress.entered(m_path);
        return false;
    }
    m_readAhead.begin(folder, m_path, [this](const std::string &sub) { return enters(sub); });
    const bool found = walk(folder);
    m_readAhead.end();
    return found;
}

// An accepted folder is only passed over as a find: its sub-folders are still walked, so searching
// again reaches the next one.
bool RechercheDisque::accepted() const
{
    // Decoding costs, so only when there is something to compare with.
    return m_dossiersTrouves.Count() > 0
            && m_dossiersTrouves.IndexOf(QFile::decodeName(QByteArray::fromStdString(m_path))) >= 0;
}

bool RechercheDisque::enters(const std::string &path) const
{
    // A folder's path must leave room for the file's name within what the system opens, and an
    // automount point is never opened.
    return path.size() <= m_longestFolder
            && (m_automountPoints.empty()
                || std::find(m_automountPoints.cbegin(), m_automountPoints.cend(), path)
                        == m_automountPoints.cend());
}

bool RechercheDisque::walk(platform::WalkFolder &folder)
{
    m_progress.entered(m_path);
    if (!accepted() && folder.holdsFile(m_fileName.constData())) {
        const QString found = QFile::decodeName(QByteArray::fromStdString(m_path));
        // A name that is not valid text would come back as other bytes: another folder, or
        // none.
        if (QFile::encodeName(found).toStdString() == m_path) {
            m_dossiersTrouves.Add(found);
            return true;
        }
    }
    m_readAhead.announce(folder, m_path, m_order);
    const size_t length = m_path.size();
    const size_t depth = m_order.size();
    unsigned index = 0;
    while (const char *name = folder.nextFolder()) {
        if (stopped())
            return false;
        m_path.append(name).push_back('/');
        if (!enters(m_path)) {
            m_path.resize(length);
            continue;
        }
        // Only sub-folders that pass enters() use up a number: if the second of three is refused,
        // the others get 0 and 1. One that then fails to open keeps its number.
        platform::ReadAhead::orderKey(m_order, index++);
        platform::WalkFolder child;
        const platform::ListingAhead ahead = m_readAhead.take(m_order);
        const auto opened = child.open(folder, name, &ahead);
        bool found = false;
        if (opened == platform::WalkFolder::Opened::Yes)
            found = walk(child);
        else if (opened == platform::WalkFolder::Opened::Unlistable)
            m_progress.entered(m_path); // shown, then left at once
        // Both are cut back before the result is looked at, since the next sub-folder builds on
        // them: "/a/" became "/a/b/" and is "/a/" again.
        m_path.resize(length);
        m_order.resize(depth);
        if (found)
            return true;
    }
    return false;
}

} // namespace search
