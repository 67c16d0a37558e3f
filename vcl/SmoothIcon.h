#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QPixmap>

// An icon painted from the smallest of its pictures that is at least as large as the screen
// pixels it covers, reduced smoothly. Qt 6.4 paints an icon on a screen scaled by 1.25 or 1.5 by
// enlarging the picture of scale 1, which looks jagged.
class SmoothIconEngine : public QIconEngine
{
public:
    // The pictures of each mode, any sizes of one square; a mode without any shows Normal's.
    SmoothIconEngine(QList<QPixmap> normal, QList<QPixmap> selected);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QIconEngine *clone() const override;

private:
    const QList<QPixmap> &pictures(QIcon::Mode mode) const;

    QList<QPixmap> m_normal;
    QList<QPixmap> m_selected;
};
