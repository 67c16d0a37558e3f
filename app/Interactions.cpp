#include "Interactions.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

void Interactions::MessageBox(QWidget *owner, const QString &text, const QString &caption,
                              int iconFlag)
{
    QMessageBox box(iconFlag == MB_ICONERROR ? QMessageBox::Critical : QMessageBox::Information,
                    caption, text, QMessageBox::Ok, owner);
    box.exec();
}

QString Interactions::Execute(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void Interactions::Terminate()
{
    // Queued, so the handler that asks for it finishes first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

Interactions &Interactions::standard()
{
    static Interactions instance;
    return instance;
}
