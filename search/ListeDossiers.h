#pragma once

#include <QStringList>

namespace search {

// The source folders accepted so far, in order of addition. Never sorted, never shortened.
// Membership compares names exactly: here two names that differ by letter case are two folders,
// though the game's home system would take them for one.
class ListeDossiers
{
public:
    int IndexOf(const QString &folder) const;
    void Add(const QString &folder) { m_folders.append(folder); }
    qsizetype Count() const { return m_folders.size(); }
    const QString &Strings(qsizetype index) const { return m_folders.at(index); }

private:
    QStringList m_folders;
};

} // namespace search
