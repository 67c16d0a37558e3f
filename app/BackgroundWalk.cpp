/*
 * Starts the walk on a new thread and keeps the caller in a nested event loop until that thread
 * finishes. Meanwhile an application-wide event filter swallows input and turns a close into a
 * request to stop, while a timer refreshes the folder display. The walk's result or exception is
 * left in locals of run(), which hands it to the caller after joining the thread.
 */
#include "BackgroundWalk.h"

#include "AffichageDossier.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <memory>

namespace {

constexpr int FrameMilliseconds = 16;

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool isWindow(QObject *object)
{
    // A top-level widget and its native window are separate objects, and a Close can reach either.
    if (object->isWindowType())
        return true;
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && widget->isWindow();
}

} // namespace

BackgroundWalk::BackgroundWalk(AffichageDossier &affichage) : m_affichage(affichage) { }

bool BackgroundWalk::run(const std::function<bool()> &walk, const std::function<void()> &stop)
{
    m_stop = stop;
    m_closeRequested = false;
    bool result = false;
    std::exception_ptr error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = walk();
        } catch (...) {
            error = std::current_exception(); // for the application's guard, as before
        }
    }));
    // One frame a folder level, down to the deepest path the system opens.
    thread->setStackSize(8 << 20);

    QEventLoop loop;
    // The signal comes from the walk's thread, so quit is queued: a walk that ends before exec()
    // still ends the loop.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer frame;
    frame.setInterval(FrameMilliseconds);
    QObject::connect(&frame, &QTimer::timeout, &loop, [this] { m_affichage.afficher(); });

    qApp->installEventFilter(this);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Also runs when the walk's exception is thrown again below.
    auto restore = qScopeGuard([this] {
        QGuiApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
    });
    frame.start();
    thread->start();
    loop.exec();
    // The loop also ends when the application is told to quit: the walk must not outlive it.
    if (!thread->isFinished())
        stop();
    // Joins the thread: result and error, which it writes by reference without a lock, may only be
    // read after this.
    thread->wait();
    // Shows a folder entered since the last timer tick.
    m_affichage.afficher();
    if (error)
        std::rethrow_exception(error);
    return result;
}

bool BackgroundWalk::eventFilter(QObject *watched, QEvent *event)
{
    if (isInput(event->type()))
        return true;
    if (event->type() == QEvent::Close && isWindow(watched)) {
        // The window stays open; the caller learns of the request from closeRequested().
        event->ignore();
        if (!m_closeRequested) {
            m_closeRequested = true;
            m_stop();
        }
        return true;
    }
    return false;
}
