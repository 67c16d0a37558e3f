#pragma once

#include <QList>
#include <QPixmap>
#include <QStringList>

// A numbered set of pictures of one size, as a form's .dfm lists them.
class TImageList
{
public:
    explicit TImageList(const QStringList &resources);

    QPixmap GetBitmap(int index) const { return m_images.value(index); }
    qsizetype Count() const { return m_images.size(); }

private:
    QList<QPixmap> m_images;
};
