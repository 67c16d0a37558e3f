#include "files.h"

#include "copycommit_posix.h"
#include "descriptors_posix.h"

#include <QFile>
#include <QList>

#include <cerrno>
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

// The folder that holds a path's last element; "/" and "." hold themselves.
QByteArray parentOf(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    while (slash > 0 && path.at(slash - 1) == '/')
        --slash;
    return slash == 0 ? QByteArray("/") : path.left(slash);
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

bool failed(SystemError *error, const SystemError &why)
{
    if (error)
        *error = why;
    return false;
}

// Writes a folder's entries to the disk.
bool flushFolder(const char *path)
{
    Fd folder(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

} // namespace

bool directoryExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool forceDirectories(const QString &path)
{
    QByteArray folder = native(path);
    QList<QByteArray> missing;
    struct stat st;
    while (!folder.isEmpty() && ::stat(folder.constData(), &st) != 0 && errno == ENOENT) {
        missing.prepend(folder);
        folder = parentOf(folder);
    }
    // Each folder made is written into its parent at once: a copy made into it later is on the
    // disk only with every folder above it.
    for (const QByteArray &made : std::as_const(missing)) {
        if ((::mkdir(made.constData(), 0777) != 0 && errno != EEXIST)
            || !flushFolder(parentOf(made).constData()))
            return false;
    }
    return directoryExists(path);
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

bool copyFile(const QString &source, const QString &target, SystemError *error, CopyLeft *left)
{
    const QByteArray sourceName = native(source);
    const QByteArray targetName = native(target);
    if (sourceName.isEmpty() || targetName.isEmpty())
        return failed(error, SystemError::native(ENOENT));

    // Without blocking: the dialog can point at a FIFO, which must fail here, not hang.
    Fd from(::open(sourceName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat sourceStat;
    if (from.get() < 0 || ::fstat(from.get(), &sourceStat) != 0)
        return failed(error, SystemError::last());
    if (!S_ISREG(sourceStat.st_mode))
        return failed(error, SystemError::own(SystemError::Own::NotRegularFile));
    if (onPseudoFileSystem(from.get()))
        return failed(error, SystemError::own(SystemError::Own::PseudoFileSystem));

    // A copy onto itself would let a move delete the only copy.
    struct stat targetStat;
    if (::stat(targetName.constData(), &targetStat) == 0) {
        if (S_ISDIR(targetStat.st_mode))
            return failed(error, SystemError::native(EISDIR));
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
            return failed(error, SystemError::own(SystemError::Own::SameFile));
    }

    const QByteArray folderName = parentOf(targetName);
    const QByteArray name = targetName.mid(targetName.lastIndexOf('/') + 1);
    Fd folder(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return failed(error, SystemError::last());
    linux_copy::cleanFolder(folder.get(), name);
    linux_copy::CopyCommit commit(folder.get(), folderName, name);
    const int to = commit.create();
    if (to < 0)
        return failed(error, SystemError::last());

    // The source's permission bits are not the copy's: a Windows partition shows 0777, a disc
    // 0444.
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    if (!copyContents(from.get(), to) || ::futimens(to, times) != 0 || ::fsync(to) != 0)
        return failed(error, SystemError::last());
    return commit.commit(error, left);
}

void cleanCopyLeftovers(const QString &target)
{
    const QByteArray targetName = native(target);
    Fd folder(::open(parentOf(targetName).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetName.isEmpty() && folder.get() >= 0)
        linux_copy::cleanFolder(folder.get(), targetName.mid(targetName.lastIndexOf('/') + 1));
}

bool isConfiguration(const QString &path)
{
    return !path.isEmpty() && linux_copy::isConfiguration(AT_FDCWD, native(path).constData());
}

bool deleteFile(const QString &path, SystemError *error)
{
    const QByteArray name = native(path);
    struct stat st;
    if (name.isEmpty())
        return failed(error, SystemError::native(ENOENT));
    if (::lstat(name.constData(), &st) != 0)
        return failed(error, SystemError::last());
    if (S_ISDIR(st.st_mode))
        return failed(error, SystemError::native(EISDIR));
    if (::unlink(name.constData()) != 0)
        return failed(error, SystemError::last());
    return true;
}

void abandonCopy()
{
    linux_copy::CopyCommit::abandonAll();
}

} // namespace platform
