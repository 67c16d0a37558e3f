#include "DessinSansOpenGL.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtGlobal>

void dessinerSansOpenGL()
{
    if (!qEnvironmentVariableIsEmpty("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        return;
    qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", IntegrationSansOpenGL);
    // Qt says on stderr that Wayland lets no window raise itself, and where the integration is
    // missing, that it falls back to shared memory without title bars; QT_LOGGING_RULES brings
    // both back for whoever wants them.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.wayland.warning=false"));
}

void trouverDessinSansOpenGL()
{
    // Qt loads the integration with the first window.
    const QString executable = QCoreApplication::applicationDirPath();
    QCoreApplication::addLibraryPath(executable + QStringLiteral("/plugins"));
    QCoreApplication::addLibraryPath(executable + QStringLiteral("/../lib/kivo3-import/plugins"));
}
