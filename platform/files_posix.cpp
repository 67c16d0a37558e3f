#include "files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// The source is read without blocking: a file whose read would wait (a kernel pipe) fails the
// copy instead.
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

// Files of the kernel's pseudo file systems are no configurations, whatever their type says;
// reading some of them blocks (tracefs "trace_pipe") or never ends.
bool onPseudoFileSystem(int fd)
{
    static constexpr unsigned long pseudo[] = {
            0x9fa0, // proc
            0x62656572, // sysfs
            0x74726163, // tracefs
            0x64626720, // debugfs
            0x73636673, // securityfs
            0x27e0eb, // cgroup
            0x63677270, // cgroup2
            0xcafe4a11, // bpf
            0x6165676c, // pstore
            0xde5e81e4, // efivarfs
            0x62656570, // configfs
            0x1cd1, // devpts
            0x65735543, // fusectl
            0xf97cff8c, // selinuxfs
            0x43415d53, // smackfs
            0x42494e4d, // binfmt_misc
            0x19800202, // mqueue
            0x6e736673, // nsfs
            0x07655821, // resctrl
    };
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return true; // nothing known of it: not read
    for (const unsigned long type : pseudo) {
        if (static_cast<unsigned long>(fs.f_type) == type)
            return true;
    }
    return false;
}

// A copy's temporary file is ".kivo3-import-HOST-PID-XXXXXX": hidden like the temporary files of
// any program, and telling which process on which machine made it, so that a later copy can
// remove what a killed one left and nothing else.
QByteArray temporaryPrefix()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    QByteArray name(host);
    name.replace('/', '_');
    return ".kivo3-import-" + name + '-';
}

bool isAlive(pid_t pid)
{
    // EPERM: it runs, under another user.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The process that made a leftover of this machine, or 0 when the name is not one of ours.
pid_t leftoverOwner(const QByteArray &name, const QByteArray &prefix)
{
    constexpr qsizetype randomPart = 6;
    if (!name.startsWith(prefix) || name.size() < prefix.size() + 2 + randomPart
        || name.at(name.size() - randomPart - 1) != '-')
        return 0;
    const QByteArray digits = name.mid(prefix.size(), name.size() - prefix.size() - randomPart - 1);
    for (const char c : name.right(randomPart)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return 0;
    }
    bool ok = false;
    const long pid = digits.toLong(&ok);
    return ok && pid > 0 && !digits.startsWith('+') && !digits.startsWith('0') ? pid_t(pid) : 0;
}

// Removes from the folder the temporary files that copies of this machine left when they were
// killed: regular files named as ours whose process no longer runs. A running copy's file stays.
void removeLeftovers(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = temporaryPrefix();
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const pid_t owner = leftoverOwner(name, prefix);
        struct stat st;
        if (owner > 0 && !isAlive(owner)
            && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// A new temporary file in the folder (given with its closing "/"), made as any new file is:
// 0666 less the umask, and always readable and writable by its owner.
int createTemporary(const QByteArray &folder, QByteArray &path)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray stem = folder + temporaryPrefix() + QByteArray::number(::getpid()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = stem;
        for (int i = 0; i < 6; ++i)
            path += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
        const int fd = ::open(path.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0600) != 0600
            && ::fchmod(fd, (st.st_mode & 07777) | 0600) != 0) {
            ::close(fd);
            ::unlink(path.constData());
            return -1;
        }
        return fd;
    }
    return -1;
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
    if (from.get() < 0 || ::fstat(from.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)
        || onPseudoFileSystem(from.get()))
        return false;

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
    removeLeftovers(folder);
    QByteArray temporary;
    Fd to(createTemporary(slash < 0 ? QByteArray() : targetName.left(slash + 1), temporary));
    if (to.get() < 0)
        return false;

    // The source's permission bits are not the copy's: a Windows partition shows 0777, a disc
    // 0444, and the game must be able to rewrite its configuration.
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    const bool written = copyContents(from.get(), to.get()) && ::futimens(to.get(), times) == 0
            && ::fsync(to.get()) == 0;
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
