// A client buffer integration for Qt's Wayland plugin that loads nothing: windows keep drawing
// into shared memory, and Qt 6.4, which draws its own title bar and close button only when an
// integration is loaded, draws them. Qt's own integration (wayland-egl) would load EGL and the
// GL driver for the same title bar.
//
// Qt installs no headers for these classes: they are declared here as Qt 6.4 builds them
// (virtual functions in that order), and the integration refuses to load under another version
// of Qt, which then draws as without it.

#include <QObject>
#include <QtPlugin>

class QPlatformOpenGLContext;
class QSurfaceFormat;
class QWindow;

namespace QtWaylandClient {

class QWaylandDisplay;
class QWaylandWindow;

class Q_DECL_IMPORT QWaylandClientBufferIntegration
{
public:
    QWaylandClientBufferIntegration();
    virtual ~QWaylandClientBufferIntegration();

    virtual void initialize(QWaylandDisplay *display) = 0;
    virtual bool isValid() const { return true; }
    virtual bool supportsThreadedOpenGL() const { return false; }
    virtual bool supportsWindowDecoration() const { return false; }
    virtual QWaylandWindow *createEglWindow(QWindow *window) = 0;
    virtual QPlatformOpenGLContext *
    createPlatformOpenGLContext(const QSurfaceFormat &format,
                                QPlatformOpenGLContext *share) const = 0;
    enum NativeResource { EglDisplay, EglConfig, EglContext };
    virtual void *nativeResource(NativeResource) { return nullptr; }
    virtual void *nativeResourceForContext(NativeResource, QPlatformOpenGLContext *)
    {
        return nullptr;
    }
};

// Qt's meta-object of the class, not one of ours: the plugin loader casts to it.
class Q_DECL_IMPORT QWaylandClientBufferIntegrationPlugin : public QObject
{
public:
    static const QMetaObject staticMetaObject;
    const QMetaObject *metaObject() const override;
    void *qt_metacast(const char *name) override;
    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override;

    explicit QWaylandClientBufferIntegrationPlugin(QObject *parent = nullptr);
    ~QWaylandClientBufferIntegrationPlugin() override;

    virtual QWaylandClientBufferIntegration *create(const QString &key,
                                                    const QStringList &paramList) = 0;
};

} // namespace QtWaylandClient

namespace {

using namespace QtWaylandClient;

class SharedMemoryOnly : public QWaylandClientBufferIntegration
{
public:
    void initialize(QWaylandDisplay *) override { }
    bool supportsWindowDecoration() const override { return true; }
    // Only windows drawn with OpenGL ask for these; none of the tool's is.
    QWaylandWindow *createEglWindow(QWindow *) override { return nullptr; }
    QPlatformOpenGLContext *createPlatformOpenGLContext(const QSurfaceFormat &,
                                                        QPlatformOpenGLContext *) const override
    {
        return nullptr;
    }
};

class SharedMemoryOnlyPlugin : public QWaylandClientBufferIntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.WaylandClient."
                          "QWaylandClientBufferIntegrationFactoryInterface.5.3" FILE
                          "DessinSansOpenGL_plugin.json")
public:
    QWaylandClientBufferIntegration *create(const QString &, const QStringList &) override
    {
        if (qstrcmp(qVersion(), QT_VERSION_STR) != 0)
            return nullptr;
        return new SharedMemoryOnly;
    }
};

} // namespace

#include "DessinSansOpenGL_plugin.moc"
