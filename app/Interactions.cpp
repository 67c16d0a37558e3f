#include "Interactions.h"

#include "MessageBoxes.h"
#include "OpenDialogProcess.h"

#include "platform/files.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QFileDialog>

#include <cstdio>
#include <cstdlib>
#include <optional>

void Interactions::MessageBox(QWidget *owner, const QString &text, const QString &caption,
                              int iconFlag, const QString &details)
{
    createMessageBox(owner, text, caption,
                     iconFlag == MB_ICONERROR ? QMessageBox::Critical : QMessageBox::Information,
                     details)
            ->exec();
}

QString Interactions::Execute(QFileDialog &dialog)
{
    if (const std::optional<QString> chosen = OpenDialogProcess::execute(dialog, *this))
        return *chosen;
    // No process to be had: the dialog is shown here, the window waiting on its folders.
    const int result = dialog.exec();
    // The name completer's popup can outlive a dialog accepted with Return; left open, it keeps
    // the keyboard from the window under it and swallows the next click.
    for (QCompleter *completer : dialog.findChildren<QCompleter *>()) {
        if (completer->completionMode() == QCompleter::PopupCompletion)
            completer->popup()->hide();
    }
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void Interactions::Terminate()
{
    // Queued, so the handler that asks for it finishes first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void Interactions::EndProcessNow()
{
    platform::abandonCopy();
    std::fflush(nullptr);
    std::quick_exit(0);
}

Interactions &Interactions::standard()
{
    static Interactions instance;
    return instance;
}
