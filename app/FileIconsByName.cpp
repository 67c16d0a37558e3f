/*
 * Picks icons and type names from a file's extension, leaving folders to Qt's provider.
 */
#include "FileIconsByName.h"

#include <QMimeDatabase>

namespace {

QMimeType byName(const QFileInfo &info)
{
    // Matches the extension without reading content; an unknown one gives
    // application/octet-stream.
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

} // namespace

FileIconsByName::FileIconsByName()
{
    setOptions(DontUseCustomDirectoryIcons); // those are read from a file in the folder
}

QIcon FileIconsByName::icon(const QFileInfo &info) const
{
    if (info.isDir())
        return QFileIconProvider::icon(info);
    const QIcon themed = QIcon::fromTheme(byName(info).iconName());
    // The icon theme may lack this icon: the generic file icon stands in.
    return themed.isNull() ? QFileIconProvider::icon(File) : themed;
}

QString FileIconsByName::type(const QFileInfo &info) const
{
    if (info.isDir())
        return QFileIconProvider::type(info);
    const QMimeType mime = byName(info);
    // A type without a description shows its name, such as text/plain.
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

FileIconsByName &FileIconsByName::instance()
{
    static FileIconsByName provider;
    return provider;
}
