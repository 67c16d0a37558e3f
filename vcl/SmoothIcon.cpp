/*
 * Chooses, for each request, the stored picture that suits the size in device pixels and resamples
 * it if needed. Painting and plain pixmap requests both go through scaledPixmap, painting with the
 * device's pixel ratio and the other with 1.
 */
#include "SmoothIcon.h"

#include <QPainter>

SmoothIconEngine::SmoothIconEngine(QList<QPixmap> normal, QList<QPixmap> selected)
    : m_normal(std::move(normal)), m_selected(std::move(selected))
{ }

const QList<QPixmap> &SmoothIconEngine::pictures(QIcon::Mode mode) const
{
    // Modes other than Selected, such as Disabled, also use the normal pictures.
    return mode == QIcon::Selected && !m_selected.isEmpty() ? m_selected : m_normal;
}

QPixmap SmoothIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State,
                                       qreal scale)
{
    const QSize pixels = (QSizeF(size) * scale).toSize();
    const QList<QPixmap> &candidates = pictures(mode);
    if (candidates.isEmpty() || pixels.isEmpty())
        return QPixmap();
    QPixmap best = candidates.constFirst();
    // At size 16 and scale 1.5, 24 pixels are needed: of pictures 16, 32 and 48 wide, 32 wins. If
    // none is wide enough, the widest is enlarged.
    for (const QPixmap &candidate : candidates) {
        const bool bigEnough = candidate.width() >= pixels.width();
        if ((bigEnough && (best.width() < pixels.width() || candidate.width() < best.width()))
            || (!bigEnough && candidate.width() > best.width()))
            best = candidate;
    }
    QPixmap shown = best.size() == pixels
            ? best
            : best.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Makes the 24 pixels count as 16 logical ones again, so the icon keeps its requested size.
    shown.setDevicePixelRatio(scale);
    return shown;
}

QPixmap SmoothIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

void SmoothIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                             QIcon::State state)
{
    painter->drawPixmap(
            rect, scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatio()));
}

QIconEngine *SmoothIconEngine::clone() const
{
    return new SmoothIconEngine(m_normal, m_selected);
}
