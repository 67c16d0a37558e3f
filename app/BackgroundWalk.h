#pragma once

#include <QObject>

#include <functional>

class AffichageDossier;

// Runs a walk on a thread of its own while the window's thread waits in an event loop of its
// own: the windows go on painting and answering the desktop (its liveness ping, screen
// readers), and the folder entered last is shown once a display frame. As on Windows, where the
// window takes no input during a walk, input aimed at the tool's windows is discarded, not
// delayed: a click made during a walk must not act once it is over. A request to close a window
// stops the walk.
class BackgroundWalk : public QObject
{
public:
    explicit BackgroundWalk(AffichageDossier &affichage);

    // Runs the walk and returns its result once it has ended; `stop` is called, from the
    // window's thread, when the walk must end early.
    bool run(const std::function<bool()> &walk, const std::function<void()> &stop);

    // Whether the user asked to close a window while the walk ran.
    bool closeRequested() const { return m_closeRequested; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AffichageDossier &m_affichage;
    std::function<void()> m_stop;
    bool m_closeRequested = false;
};
