#pragma once

#include <QFileIconProvider>

// Icons and type names of the open-file dialog told from the entries' names and metadata only.
// Qt's own provider reads each file to guess its type, on the window's thread: a folder holding
// a file whose read waits (/proc, a kernel pipe) would hang the window.
class FileIconsByName : public QFileIconProvider
{
public:
    FileIconsByName();

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

    // One provider for the life of the process: the dialog's model asks it from its own thread
    // until the dialog is gone.
    static FileIconsByName &instance();
};
