#pragma once

#include <QMessageBox>

// The tool's message box: its text shown as it is, never read as markup (paths hold "<" and
// "&"), and small enough for the screen whatever the paths in it. A text too long to show whole
// is shortened in the box and given whole in its details, after the details given.
// Qt owns the box: it deletes itself once closed (after exec() returns), or goes with its owner
// window if that goes first.
QMessageBox *createMessageBox(QWidget *owner, const QString &text, const QString &caption,
                              QMessageBox::Icon icon, const QString &details = QString());
