/*
 * Lays out a window's recorded controls afresh each time it is resized, by filtering its events.
 */
#include "Anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

void Anchors::add(QWidget *control, Qt::Edges edges)
{
    m_controls.append({control, edges, control->geometry(), m_window->size()});
}

bool Anchors::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        for (const Anchored &a : std::as_const(m_controls)) {
            // A window 400 wide at add and 460 now gives dx 60: a control at left 300 anchored
            // right alone goes to 360, one 80 wide anchored on both sides becomes 140.
            const int dx = m_window->width() - a.window.width();
            const int dy = m_window->height() - a.window.height();
            // Starts from the recorded geometry, not the current one, so repeated resizes add up
            // no error.
            QRect r = a.designed;
            if (a.edges & Qt::RightEdge) {
                if (a.edges & Qt::LeftEdge)
                    r.setWidth(r.width() + dx);
                else
                    r.moveLeft(r.left() + dx);
            }
            if (a.edges & Qt::BottomEdge) {
                if (a.edges & Qt::TopEdge)
                    r.setHeight(r.height() + dy);
                else
                    r.moveTop(r.top() + dy);
            }
            a.control->setGeometry(r);
        }
    }
    return QObject::eventFilter(watched, event);
}
