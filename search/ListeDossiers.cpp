#include "ListeDossiers.h"

namespace search {

int ListeDossiers::IndexOf(const QString &folder) const
{
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        if (m_folders.at(i).compare(folder, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

} // namespace search
