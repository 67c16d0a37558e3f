#include "CentredPlacement.h"

#include "platform/frame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

CentredPlacement::CentredPlacement(QWidget *window, std::function<QRect()> area)
    : QObject(window), m_window(window), m_area(std::move(area))
{
    window->installEventFilter(this);
}

bool CentredPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || !m_window->windowHandle())
        return false;
    if (event->type() == QEvent::Show && !m_placed) {
        m_placed = true;
        m_showing = true;
        platform::watchFrameMargins(m_window->windowHandle(), this, [this] {
            if (!m_frameKnown)
                centre();
        });
        centre();
    } else if (event->type() == QEvent::Resize && m_showing) {
        // A message box settles its size as it shows, after it is told it is shown.
        centre();
    } else if (event->type() == QEvent::ShowToParent) {
        m_showing = false;
    }
    return false;
}

void CentredPlacement::centre()
{
    const std::optional<QMargins> known = platform::frameMargins(m_window->windowHandle());
    m_frameKnown = known.has_value();
    const QMargins frame = known.value_or(QMargins());
    QRect framed = m_window->geometry().marginsAdded(frame);
    framed.moveCenter(m_area().center());
    m_window->setGeometry(framed.marginsRemoved(frame));
}
