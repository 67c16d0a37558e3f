#include "shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

void openDocument(const QString &folder, const QString &fileName)
{
    // The tool keeps itself off OpenGL on Wayland with an integration named "none", which names
    // nothing real: the viewer the desktop starts must not inherit it (one drawn with OpenGL
    // would lose it).
    const char *const integration = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
    const QByteArray ours = qgetenv(integration);
    if (ours == "none")
        qunsetenv(integration);
    // xdg-open runs detached: nothing waits for the viewer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder + fileName));
    if (ours == "none")
        qputenv(integration, ours);
}

} // namespace platform
