#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Windows' message box icon flags, kept so that the windows read the same everywhere.
inline constexpr int MB_ICONERROR = 16;
inline constexpr int MB_ICONINFORMATION = 64;

// What the windows ask of the user and of the application object. Tests replace it to record
// the boxes and to answer the dialog without a modal loop.
class Interactions
{
public:
    virtual ~Interactions() = default;

    // A modal box over the owner with the text, the caption, the icon and a single OK button;
    // the details, when there are any, are the box's own to show on demand.
    virtual void MessageBox(QWidget *owner, const QString &text, const QString &caption,
                            int iconFlag, const QString &details = QString());
    // Shows the dialog modally, in a process of its own where one can be started; the confirmed
    // file's path, or the empty text on cancel or when the tool was closed meanwhile.
    virtual QString Execute(QFileDialog &dialog);
    // Ends the application once the current event has been handled.
    virtual void Terminate();
    // Ends the process at once with status 0, running no destructor: a job's thread that waits
    // in the kernel for good (a hung network or FUSE disk) could not be joined by one.
    virtual void EndProcessNow();

    // The instance the windows use when they are given none.
    static Interactions &standard();
};
