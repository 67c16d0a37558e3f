#include "RechercheDisque.h"

#include "../platform/drives.h"
#include "../platform/walkfolder.h"

#include <QFile>

namespace search {

RechercheDisque::RechercheDisque(const QString &fileName, ListeDossiers &dossiersTrouves,
                                 Progress &progress)
    : m_fileName(QFile::encodeName(fileName)), m_dossiersTrouves(dossiersTrouves),
      m_progress(progress)
{ }

bool RechercheDisque::machine(const platform::DriveTable &drives, QString &racineLecteur)
{
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        racineLecteur[0] = QChar(letter);
        if (drives.GetDriveType(racineLecteur) != platform::DRIVE_FIXED)
            continue;
        if (dossier(drives.drive(QChar(letter)).rootFolder))
            return true;
    }
    return false;
}

bool RechercheDisque::dossier(const QString &path)
{
    m_path = QFile::encodeName(path).toStdString();
    platform::WalkFolder folder;
    if (folder.open(m_path.c_str()) == platform::WalkFolder::Opened::Yes)
        return walk(folder);
    m_progress.entered(m_path);
    return false;
}

bool RechercheDisque::accepted() const
{
    // Decoding costs, so only when there is something to compare with.
    return !m_dossiersTrouves.isEmpty()
            && m_dossiersTrouves.IndexOf(QFile::decodeName(QByteArray::fromStdString(m_path))) >= 0;
}

bool RechercheDisque::walk(platform::WalkFolder &folder)
{
    m_progress.entered(m_path);
    if (!accepted() && folder.holdsFile(m_fileName.constData())) {
        m_dossiersTrouves.Add(QFile::decodeName(QByteArray::fromStdString(m_path)));
        return true;
    }
    const size_t length = m_path.size();
    while (const char *name = folder.nextFolder()) {
        m_path.append(name).push_back('/');
        platform::WalkFolder child;
        const auto opened = child.open(folder, name);
        bool found = false;
        if (opened == platform::WalkFolder::Opened::Yes)
            found = walk(child);
        else if (opened == platform::WalkFolder::Opened::Unlistable)
            m_progress.entered(m_path); // shown, then left at once
        m_path.resize(length);
        if (found)
            return true;
    }
    return false;
}

} // namespace search
