/*
 * Sends a QFileDialog's settings to a second run of the same binary and brings the choice back, as
 * QDataStream bytes over the child's standard input and output. In the parent, execute() packs
 * them with request(), waits for the child inside a background job and decodes the reply with
 * readAnswer(). In the child, executeInChild() rebuilds the dialog with applyRequest(), runs it
 * and writes the reply. The fields carry no names, so each writer and its reader must keep the
 * same order and types.
 */
#include "OpenDialogProcess.h"

#include "Application.h"
#include "BackgroundJob.h"
#include "DessinSansOpenGL.h"
#include "FileIconsByName.h"
#include "Interactions.h"
#include "SessionGraphique.h"
#include "vcl/CentredPlacement.h"

#include "platform/process.h"

#include <QDataStream>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QWindow>

#include <atomic>
#include <cstdio>

namespace OpenDialogProcess {

namespace {

// Begins the request and the answer: anything else on the pipe is not the tool's.
constexpr quint32 Magic = 0x4b33444f;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// What the child answers: the chosen path (empty on cancel), and where the dialog was left, so
// that the next one opens there as the dialog of the window did.
struct Answer
{
    QString file;
    QString directory;
    QByteArray state;
};

// Empty or cut-short bytes, as from a child that died, put the stream in an error status and give
// nothing, never a half-filled answer.
std::optional<Answer> readAnswer(const QByteArray &bytes)
{
    QDataStream in(bytes);
    quint32 magic = 0;
    Answer answer;
    in >> magic >> answer.file >> answer.directory >> answer.state;
    if (in.status() != QDataStream::Ok || magic != Magic)
        return std::nullopt;
    return answer;
}

} // namespace

QByteArray request(const QFileDialog &dialog, quint64 parentWindow, const QRect &parentFrame)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A pointer means nothing in another process, so the icon provider travels as a bool: whether
    // it is the shared FileIconsByName.
    out << Magic << dialog.windowTitle() << int(dialog.acceptMode()) << int(dialog.fileMode())
        << dialog.defaultSuffix() << dialog.nameFilters() << int(dialog.options())
        << int(dialog.filter()) << dialog.directory().absolutePath() << dialog.saveState()
        << (dialog.iconProvider() == &FileIconsByName::instance()) << dialog.isSizeGripEnabled()
        << parentWindow << parentFrame;
    return bytes;
}

std::optional<Parent> applyRequest(const QByteArray &bytes, QFileDialog &dialog)
{
    QDataStream in(bytes);
    quint32 magic = 0;
    QString title, suffix, directory;
    int acceptMode = 0, fileMode = 0, options = 0, filter = 0;
    QStringList nameFilters;
    QByteArray state;
    bool iconsByName = false, sizeGrip = false;
    Parent parent;
    in >> magic >> title >> acceptMode >> fileMode >> suffix >> nameFilters >> options >> filter
            >> directory >> state >> iconsByName >> sizeGrip >> parent.window >> parent.frame;
    // Everything is read before the dialog is touched: a bad request leaves it unchanged.
    if (in.status() != QDataStream::Ok || magic != Magic)
        return std::nullopt;
    dialog.setWindowTitle(title);
    dialog.setOptions(QFileDialog::Options(options));
    dialog.setAcceptMode(QFileDialog::AcceptMode(acceptMode));
    // Before the filter: the mode sets the filter's kinds of entries.
    dialog.setFileMode(QFileDialog::FileMode(fileMode));
    dialog.setDefaultSuffix(suffix);
    dialog.setNameFilters(nameFilters);
    dialog.setFilter(QDir::Filters(filter));
    dialog.setSizeGripEnabled(sizeGrip);
    if (iconsByName)
        dialog.setIconProvider(&FileIconsByName::instance());
    dialog.restoreState(state);
    // After restoreState(), which sets a folder of its own from the saved state and would override
    // this one.
    dialog.setDirectory(directory);
    return parent;
}

std::optional<QString> execute(QFileDialog &dialog, Interactions &interactions)
{
    QWidget *owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    // The window's id is sent only on X11, where another process can use it; 0 stands for none.
    const QByteArray asked = request(dialog, owner && onX11() ? quint64(owner->winId()) : 0,
                                     owner ? owner->frameGeometry() : QRect());
    bool started = false;
    QByteArray answered;
    // Atomic because the work below sets it while the second function, which ends the child, may
    // read it.
    std::atomic<qint64> child = 0;
    BackgroundJob job(interactions);
    job.run(
            [&] {
                // Created inside the work, so that the process object belongs to the thread that
                // blocks on it.
                QProcess process;
                process.setProgram(QCoreApplication::applicationFilePath());
                process.setArguments({QString::fromLatin1(Option)});
                process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                process.setChildProcessModifier(platform::endWithStarter);
                process.start();
                if (!process.waitForStarted(-1))
                    return;
                started = true;
                child = process.processId();
                process.write(asked);
                process.waitForBytesWritten(-1);
                // The child reads its input to the end: without this close it would wait for more,
                // and waitForFinished() for it.
                process.closeWriteChannel();
                process.waitForFinished(-1);
                // Once the child has ended, the system may give its id to another process.
                child = 0;
                if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
                    answered = process.readAllStandardOutput();
            },
            [&child] { platform::endProcess(child); });
    // Tested before `started`, so a close during startup gives the empty text and not the "no
    // child" result.
    if (job.closeRequested()) {
        interactions.Terminate();
        return QString();
    }
    if (!started)
        return std::nullopt;
    // The keyboard goes back to the window the dialog stood over.
    if (owner)
        owner->activateWindow();
    // A dialog that ended otherwise (ended by the user through the desktop) chose nothing.
    const std::optional<Answer> answer = readAnswer(answered);
    if (!answer)
        return QString();
    // Done after a cancel too: the answer then has an empty file but still holds the folder and
    // state.
    dialog.restoreState(answer->state);
    dialog.setDirectory(answer->directory);
    return answer->file;
}

// Returns 0 once the answer is written, even for a cancel, and 2 when the request cannot be read
// or the answer cannot be written.
int executeInChild(char **argv)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QByteArray asked = input.readAll();

    // Optional so that it can be built inside the block, under the session guard, and outlive it.
    std::optional<Application> application;
    {
        const SessionGraphiqueRequise session;
        application.emplace(argv);
    }
    // Its own title bar on Wayland, as the tool's windows have theirs.
    trouverDessinSansOpenGL();
    QFileDialog dialog;
    const std::optional<Parent> parent = applyRequest(asked, dialog);
    if (!parent)
        return 2;
    if (parent->window != 0 && onX11()) {
        // Kept over the main window by the window manager, as a dialog of its own would be.
        dialog.winId();
        // windowHandle() is null until the winId() call above has created the native window.
        dialog.windowHandle()->setTransientParent(QWindow::fromWinId(WId(parent->window)));
    }
    // Without an owner the parent sends a null rectangle, which is not valid, and the dialog is
    // not centred.
    if (parent->frame.isValid())
        new CentredPlacement(&dialog, [frame = parent->frame] { return frame; });

    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out << Magic << (accepted ? dialog.selectedFiles().constFirst() : QString())
        << dialog.directory().absolutePath() << dialog.saveState();
    QFile output;
    // QFile buffers its writes, so a failure may show only at the flush; status 2 makes the parent
    // ignore the output.
    if (!output.open(stdout, QIODevice::WriteOnly) || output.write(answer) != answer.size()
        || !output.flush())
        return 2;
    return 0;
}

} // namespace OpenDialogProcess
