#include "CentredPlacement.h"

#include "platform/frame.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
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
    // Wholly on the screen where it fits: a window taller than the one it is centred on, over one
    // near the screen's edge, would otherwise open with its title bar out of reach. The top left
    // corner last, so that the title bar stays on a screen the window does not fit.
    const QScreen *screen = QGuiApplication::screenAt(framed.center());
    const QRect room = (screen ? screen : m_window->screen())->availableGeometry();
    framed.moveRight(std::min(framed.right(), room.right()));
    framed.moveBottom(std::min(framed.bottom(), room.bottom()));
    framed.moveLeft(std::max(framed.left(), room.left()));
    framed.moveTop(std::max(framed.top(), room.top()));
    m_window->setGeometry(framed.marginsRemoved(frame));
}
