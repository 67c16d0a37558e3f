#include "files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool isHiddenName(const QByteArray &path)
{
    qsizetype slash = path.lastIndexOf('/');
    QByteArray name = path.mid(slash + 1);
    return name.startsWith('.') && name != "." && name != "..";
}

bool sameDevice(const char *a, const char *b)
{
    struct stat sa, sb;
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Closes a descriptor on every way out of a scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool copyContents(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(to, buffer, got))
            return false;
    }
}

} // namespace

bool directoryExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool forceDirectories(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path) && directoryExists(path);
}

bool fileExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<FoundEntry> findEntry(const QString &path, quint32 requestedAttributes)
{
    const QByteArray name = native(path);
    struct stat st;
    if (name.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return std::nullopt;

    quint32 attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        // A link to a file stands for that file; any other link is the system's business.
        if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            attributes |= FILE_ATTRIBUTE_SYSTEM;
        if (S_ISDIR(st.st_mode))
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
        if (!sameDevice(name.constData(), (name + "/..").constData()))
            attributes |= FILE_ATTRIBUTE_SYSTEM;
    } else if (!S_ISREG(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    }
    if (isHiddenName(name))
        attributes |= FILE_ATTRIBUTE_HIDDEN;

    const quint32 excluding =
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    if (attributes & excluding & ~requestedAttributes)
        return std::nullopt;

    FoundEntry entry;
    entry.attributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    entry.size = st.st_size;
    entry.lastWrite =
            QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
    return entry;
}

bool copyFile(const QString &source, const QString &target)
{
    const QByteArray sourceName = native(source);
    const QByteArray targetName = native(target);
    if (sourceName.isEmpty() || targetName.isEmpty())
        return false;

    // Without blocking: the dialog can point at a FIFO, which must fail here, not hang.
    Fd from(::open(sourceName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat sourceStat;
    if (from.get() < 0 || ::fstat(from.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return false;
    ::fcntl(from.get(), F_SETFL, ::fcntl(from.get(), F_GETFL) & ~O_NONBLOCK);

    // A copy onto itself would let a move delete the only copy.
    struct stat targetStat;
    if (::stat(targetName.constData(), &targetStat) == 0) {
        if (S_ISDIR(targetStat.st_mode))
            return false;
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
            return false;
    }

    const qsizetype slash = targetName.lastIndexOf('/');
    const QByteArray folder =
            slash < 0 ? QByteArray(".") : targetName.left(qMax<qsizetype>(slash, 1));
    QByteArray temporary =
            (slash < 0 ? QByteArray() : targetName.left(slash + 1)) + ".kivo3-import-XXXXXX";
    Fd to(::mkostemp(temporary.data(), O_CLOEXEC));
    if (to.get() < 0)
        return false;

    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    const bool written = copyContents(from.get(), to.get())
            && ::fchmod(to.get(), sourceStat.st_mode & 07777) == 0
            && ::futimens(to.get(), times) == 0 && ::fsync(to.get()) == 0;
    if (!written || ::rename(temporary.constData(), targetName.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself must survive a crash too.
    Fd folderFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0)
        ::fsync(folderFd.get());
    return true;
}

bool deleteFile(const QString &path)
{
    const QByteArray name = native(path);
    struct stat st;
    return !name.isEmpty() && ::lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode)
            && ::unlink(name.constData()) == 0;
}

} // namespace platform
