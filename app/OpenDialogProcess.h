#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <optional>

class Interactions;
class QFileDialog;

// The open-file dialog shown by a process of its own: the same binary started with Option. Qt's
// dialog reads the file system on its window's thread, and a folder on a disk that stops
// answering would freeze it for good; the tool's windows meanwhile keep answering, and a close
// of the main window ends the dialog with the tool. The dialog is the window's QFileDialog,
// settings and state included, sent to the child and brought back; on X11 it stays over the
// main window and is centred on it, frame included. On Wayland no window can be made another
// process's child: the compositor places it.
namespace OpenDialogProcess {

// The private first argument that makes the binary show the dialog and nothing else.
inline constexpr char Option[] = "--kivo3-open-dialog";

// Shows the dialog in a child process, the windows answering meanwhile; the chosen file's path,
// or the empty text when it was cancelled or the tool was closed meanwhile (the tool is then
// ending). Nothing when no child process could be started.
std::optional<QString> execute(QFileDialog &dialog, Interactions &interactions);

// The child's side: reads the dialog on its standard input, shows it and writes the answer on
// its standard output. The process's exit status.
int executeInChild(char **argv);

// What the child is told of the dialog and of the window it belongs to.
QByteArray request(const QFileDialog &dialog, quint64 parentWindow, const QRect &parentFrame);
struct Parent
{
    quint64 window = 0; // the X11 window, 0 where there is none
    QRect frame;
};
// Gives `dialog` the settings a request holds; the window it belongs to, nothing when the
// request cannot be read.
std::optional<Parent> applyRequest(const QByteArray &request, QFileDialog &dialog);

} // namespace OpenDialogProcess
