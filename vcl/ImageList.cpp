#include "ImageList.h"

TImageList::TImageList(const QStringList &resources)
{
    for (const QString &resource : resources)
        m_images.append(QPixmap(resource));
}
