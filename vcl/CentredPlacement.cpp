#include "CentredPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

CentredPlacement::CentredPlacement(QWidget *window, std::function<QRect()> area)
    : QObject(window), m_window(window), m_area(std::move(area))
{
    window->installEventFilter(this);
}

bool CentredPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::Show && !m_placed && m_window->windowHandle()) {
        m_placed = true;
        centre(m_window->windowHandle()->frameMargins());
    }
    const bool frameNews = event->type() == QEvent::Move || event->type() == QEvent::WindowActivate;
    if (frameNews && m_placed && !m_frameCentred
        && QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QMargins frame = m_window->windowHandle()->frameMargins();
        if (!frame.isNull()) {
            m_frameCentred = true;
            centre(frame);
        }
    }
    return false;
}

void CentredPlacement::centre(const QMargins &frame)
{
    QRect framed = m_window->geometry().marginsAdded(frame);
    framed.moveCenter(m_area().center());
    m_window->setGeometry(framed.marginsRemoved(frame));
}
