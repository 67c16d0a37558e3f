#include "BackgroundJob.h"

#include "AffichageDossier.h"
#include "Interactions.h"

#include <QApplication>
#include <QDeadlineTimer>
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
    if (object->isWindowType())
        return true;
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && widget->isWindow();
}

// The window an object is part of: a widget's top-level widget, or a top-level window.
QObject *windowOf(QObject *object)
{
    for (QObject *part = object; part; part = part->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(part))
            return widget->window();
        if (part->isWindowType()) {
            auto *window = static_cast<QWindow *>(part);
            while (window->parent())
                window = window->parent();
            return window;
        }
    }
    return nullptr;
}

} // namespace

BackgroundJob::BackgroundJob(Interactions &interactions, AffichageDossier *affichage)
    : m_interactions(interactions), m_affichage(affichage)
{ }

void BackgroundJob::run(const std::function<void()> &job, const std::function<void()> &stop)
{
    m_stop = stop;
    m_closeRequested = false;
    std::exception_ptr error;
    const auto guarded = [&] {
        try {
            job();
        } catch (...) {
            error = std::current_exception(); // for the application's guard, as before
        }
    };
    std::unique_ptr<QThread> thread(QThread::create(guarded));
    // One frame a folder level, down to the deepest path the system opens.
    thread->setStackSize(8 << 20);

    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer frame;
    frame.setInterval(FrameMilliseconds);
    QObject::connect(&frame, &QTimer::timeout, &loop, [this] {
        if (m_affichage)
            m_affichage->afficher();
    });

    m_windows.clear();
    for (QWidget *window : QApplication::topLevelWidgets())
        m_windows.append(window);
    for (QWindow *window : QGuiApplication::topLevelWindows())
        m_windows.append(window);
    m_loop = &loop;
    qApp->installEventFilter(this);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    disableControls();
    auto restore = qScopeGuard([this] {
        enableControls();
        QGuiApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
        m_loop = nullptr;
        m_windows.clear();
    });

    thread->start();
    if (thread->isRunning() || thread->isFinished()) {
        frame.start();
        loop.exec();
        // The loop also ends when the tool is closed or told to quit: the job must not outlive
        // it, nor hold its end.
        if (!thread->isFinished()) {
            if (m_stop && !m_closeRequested)
                m_stop();
            if (!thread->wait(QDeadlineTimer(StopMilliseconds)))
                m_interactions.EndProcessNow();
            thread->wait(); // where ending the process is only recorded (tests)
        }
    } else {
        // No thread to be had (a limit on tasks, no memory for its stack): the job runs here,
        // the window frozen meanwhile, as on Windows.
        guarded();
        // What the user did meanwhile is discarded as during a job on its thread.
        QCoreApplication::processEvents();
    }
    if (m_affichage)
        m_affichage->afficher();
    // Closed meanwhile, the tool is ending: an error of the job has nobody left to read it.
    if (error && !m_closeRequested)
        std::rethrow_exception(error);
}

bool BackgroundJob::eventFilter(QObject *object, QEvent *event)
{
    if (!watched(object))
        return false;
    if (isInput(event->type()))
        return true;
    if (event->type() == QEvent::Close && isWindow(object)) {
        event->ignore();
        requestClose();
        return true;
    }
    return false;
}

// A screen reader's action (AT-SPI "Press") reaches a control by a call, not by an event: a
// disabled control refuses it, and tells screen readers it cannot be used meanwhile. The
// controls are disabled one by one, not their window, so that a box opened meanwhile over it
// stays usable.
void BackgroundJob::disableControls()
{
    m_disabled.clear();
    m_focus.clear();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        m_focus.append(std::make_pair(QPointer<QWidget>(window),
                                      QPointer<QWidget>(window->focusWidget())));
        for (QWidget *control : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!control->isWindow() && control->isEnabled()) {
                control->setEnabled(false);
                m_disabled.append(control);
            }
        }
    }
}

void BackgroundJob::enableControls()
{
    for (const QPointer<QWidget> &control : std::as_const(m_disabled)) {
        if (control)
            control->setEnabled(true);
    }
    // Disabled, the focused control lost the focus: it gets it back.
    for (const auto &[window, focus] : std::as_const(m_focus)) {
        if (window && focus && !window->focusWidget() && focus->isEnabled())
            focus->setFocus();
    }
    m_disabled.clear();
    m_focus.clear();
}

bool BackgroundJob::watched(QObject *object) const
{
    const QObject *window = windowOf(object);
    if (!window)
        return true; // input to no window (a shortcut of the application): discarded too
    for (const QPointer<QObject> &known : m_windows) {
        if (!known)
            continue;
        const auto *widget = qobject_cast<const QWidget *>(known.data());
        if (known == window || (widget && widget->windowHandle() == window))
            return true;
    }
    return false;
}

void BackgroundJob::requestClose()
{
    if (m_closeRequested)
        return;
    m_closeRequested = true;
    // Gone at once, whatever the job's thread waits for.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    QGuiApplication::sync();
    if (m_stop)
        m_stop();
    if (m_loop)
        m_loop->quit();
}
