#include "frame.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

xcb_connection_t *x11()
{
    const auto *application =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

template<typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// The property in which the window manager says how thick a window's frame is (EWMH).
xcb_atom_t frameExtentsAtom(xcb_connection_t *connection)
{
    static const xcb_atom_t atom = [connection] {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        const Owned<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(
                        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr),
                &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    return atom;
}

class FrameWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    FrameWatch(QWindow *window, xcb_atom_t atom, QObject *context, std::function<void()> changed)
        : QObject(context), m_window(xcb_window_t(window->winId())), m_atom(atom),
          m_changed(std::move(changed))
    {
        // The filter's own destructor takes it out again.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        // Queued: the window is moved once Qt has handled the event it is in.
        if (notify->window == m_window && notify->atom == m_atom)
            QMetaObject::invokeMethod(this, m_changed, Qt::QueuedConnection);
        return false;
    }

private:
    xcb_window_t m_window;
    xcb_atom_t m_atom;
    std::function<void()> m_changed;
};

} // namespace

std::optional<QMargins> frameMargins(QWindow *window)
{
    xcb_connection_t *connection = x11();
    if (!connection)
        return window->frameMargins();
    // Not Qt's figure: before the window manager has said it, Qt measures the windows around
    // the window, which some window managers (KWin) have not sized yet.
    const Owned<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, xcb_window_t(window->winId()),
                                                    frameExtentsAtom(connection), XCB_ATOM_CARDINAL,
                                                    0, 4),
                                   nullptr),
            &std::free);
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32
        || xcb_get_property_value_length(reply.get()) != 4 * sizeof(quint32))
        return std::nullopt;
    // Left, right, top, bottom, in the screen's pixels.
    const auto *sides = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const qreal ratio = window->devicePixelRatio();
    const auto scaled = [ratio](quint32 side) {
        return qRound(side / ratio);
    };
    return QMargins(scaled(sides[0]), scaled(sides[2]), scaled(sides[1]), scaled(sides[3]));
}

void watchFrameMargins(QWindow *window, QObject *context, std::function<void()> changed)
{
    if (xcb_connection_t *connection = x11())
        new FrameWatch(window, frameExtentsAtom(connection), context, std::move(changed));
}

} // namespace platform
