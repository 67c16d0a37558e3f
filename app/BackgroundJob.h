#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class AffichageDossier;
class Interactions;
class QEventLoop;

// Runs a job that may wait on a disk (the walk, the copy, the reading of a configuration) on a
// thread of its own while the window's thread waits in an event loop of its own: the windows go
// on painting and answering the desktop (its liveness ping, screen readers), and a walk's
// current folder is shown once a display frame. As on Windows, where the window takes no input
// during a walk, input aimed at the windows that existed when the job began is discarded, not
// delayed: a click made during a walk must not act once it is over. A box opened meanwhile (an
// error shown by the application) takes its input and closes as usual.
//
// Those windows' controls are disabled meanwhile: an action that comes by a call rather than an
// event (a screen reader's "Press") is refused, and screen readers are told they are busy.
//
// A request to close one of those windows ends the tool: the windows vanish at once, the job is
// asked to stop, and when it has not ended within StopMilliseconds the process ends without it,
// as ending a hung program on Windows does; its thread may be blocked in the kernel for good.
// When no thread can be had, the job runs on the window's thread, as it does on Windows.
class BackgroundJob : public QObject
{
public:
    // The folder a walk entered last is shown through `affichage`, when given.
    explicit BackgroundJob(Interactions &interactions, AffichageDossier *affichage = nullptr);

    // Runs the job and returns once it has ended; an exception it throws is thrown again here.
    // `stop`, when given, is called from the window's thread when the job must end early.
    void run(const std::function<void()> &job, const std::function<void()> &stop = {});

    // Whether the user asked to close a window while the job ran: the tool must now end.
    bool closeRequested() const { return m_closeRequested; }

    // How long a job asked to stop may take before the process ends without it.
    static constexpr int StopMilliseconds = 500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool watched(QObject *object) const;
    void requestClose();
    void disableControls();
    void enableControls();

    Interactions &m_interactions;
    AffichageDossier *m_affichage;
    std::function<void()> m_stop;
    QEventLoop *m_loop = nullptr;
    QList<QPointer<QObject>> m_windows; // those that existed when the job began
    QList<QPointer<QWidget>> m_disabled; // their controls that the job disabled
    QList<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_focus; // each window's focus
    bool m_closeRequested = false;
};
