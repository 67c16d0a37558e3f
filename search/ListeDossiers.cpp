/*
 * Finds a folder's first position by linear search, -1 when absent.
 */
#include "ListeDossiers.h"

namespace search {

int ListeDossiers::IndexOf(const QString &folder) const
{
    return int(m_folders.indexOf(folder));
}

} // namespace search
