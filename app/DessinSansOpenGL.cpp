#include "DessinSansOpenGL.h"

#include <QLoggingCategory>
#include <QtGlobal>

void dessinerSansOpenGL()
{
    if (!qEnvironmentVariableIsEmpty("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        return;
    // No client buffer integration of that name: Qt falls back to shared memory. It says so on
    // stderr, as it says that Wayland lets no window raise itself; QT_LOGGING_RULES brings both
    // back for whoever wants them.
    qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.wayland.warning=false"));
}
