#include "shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

void openDocument(const QString &folder, const QString &fileName)
{
    // xdg-open runs detached: nothing waits for the viewer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder + fileName));
}

} // namespace platform
