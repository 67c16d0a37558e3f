/*
 * Loads each listed picture with its double-size companion, if there is one.
 */
#include "ImageList.h"

#include <QFileInfo>

TImageList::TImageList(const QStringList &resources)
{
    for (const QString &resource : resources) {
        QList<QPixmap> sizes {QPixmap(resource)};
        const QFileInfo file(resource);
        const QString twice = file.path() + u'/' + file.completeBaseName() + QStringLiteral("@2x.")
                + file.suffix();
        if (QFileInfo::exists(twice))
            sizes.append(QPixmap(twice));
        // Appended even when the picture failed to load, so later indexes do not shift.
        m_images.append(sizes);
    }
}
