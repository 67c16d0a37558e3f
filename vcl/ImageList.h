#pragma once

#include <QList>
#include <QPixmap>
#include <QStringList>

// A numbered set of pictures of one size, as a form's .dfm lists them. A picture may come drawn
// at twice its size too ("name@2x.png" beside "name.png"), for scaled screens.
class TImageList
{
public:
    explicit TImageList(const QStringList &resources);

    QPixmap GetBitmap(int index) const { return m_images.value(index).value(0); }
    // The picture at each size it was drawn at, its own size first.
    QList<QPixmap> GetBitmaps(int index) const { return m_images.value(index); }
    qsizetype Count() const { return m_images.size(); }

private:
    QList<QList<QPixmap>> m_images;
};
