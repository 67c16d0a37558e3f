#include "shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>

namespace platform {

namespace {

// The portal's answer, once the user has closed its chooser: 0 opened, 1 cancelled, 2 failed.
class PortalAnswer : public QObject
{
    Q_OBJECT

public:
    PortalAnswer(std::function<void()> failed, QObject *parent)
        : QObject(parent), m_failed(std::move(failed))
    { }

public Q_SLOTS:
    void Response(uint code, const QVariantMap &)
    {
        deleteLater();
        if (code == 2)
            m_failed();
    }

private:
    std::function<void()> m_failed;
};

// The desktop portal's chooser of an application, asked for even where the desktop names a
// default one; where no portal answers, nothing can open the file.
void chooseApplication(const QString &path, QObject *context, std::function<void()> noApplication)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        noApplication();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(file.handle()))
         << QVariantMap {{QStringLiteral("ask"), true}};
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    auto answered = [watcher, context, noApplication, bus]() mutable {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> request = *watcher;
        if (request.isError()) {
            noApplication();
            return;
        }
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), request.value().path(),
                    QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    new PortalAnswer(noApplication, context), SLOT(Response(uint, QVariantMap)));
    };
    // A call that failed at once (no session bus) never says it finished.
    if (watcher->isFinished())
        answered();
    else
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, answered);
}

} // namespace

void openDocument(const QString &folder, const QString &fileName, QObject *context,
                  std::function<void()> noApplication)
{
    const QString path = folder + fileName;
    // Not owned by the window: where xdg-open waits for the viewer, the viewer outlives the tool.
    auto *opener = new QProcess;
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    // The tool keeps itself off OpenGL on Wayland with an integration of its own that no other
    // program can load: the viewer must not inherit it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString integration = QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION");
    if (environment.value(integration) == QLatin1String("kivo3-shm"))
        environment.remove(integration);
    opener->setProcessEnvironment(environment);
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    QObject::connect(opener, &QProcess::finished, context,
                     [path, context, noApplication](int code, QProcess::ExitStatus status) {
                         // xdg-open fails when no application, or none that can start, has
                         // the file's type.
                         if (status != QProcess::NormalExit || code != 0)
                             chooseApplication(path, context, noApplication);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, context,
                     [opener, path, context, noApplication](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         opener->deleteLater();
                         chooseApplication(path, context, noApplication);
                     });
    opener->start(QStringLiteral("xdg-open"), {path});
}

} // namespace platform

#include "shell_posix.moc"
