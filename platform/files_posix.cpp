#include "files.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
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

// Whether the name is one a copy of this machine gives its temporary file: the prefix, a process
// id in digits alone, "-" and six letters or digits.
bool isTemporaryName(const QByteArray &name, const QByteArray &prefix)
{
    constexpr qsizetype randomPart = 6;
    if (!name.startsWith(prefix) || name.size() < prefix.size() + 2 + randomPart
        || name.at(name.size() - randomPart - 1) != '-')
        return false;
    for (const char c : name.right(randomPart)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    const QByteArray pid = name.mid(prefix.size(), name.size() - prefix.size() - randomPart - 1);
    if (pid.isEmpty() || pid.startsWith('0'))
        return false;
    for (const char c : pid) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Removes from the folder the temporary files that copies of this machine left when they were
// killed. A running copy holds a lock on its file; a process id says nothing of a copy that runs
// in another PID namespace (a container, a Flatpak) under the same host name, the lock does.
void removeLeftovers(int folder)
{
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    const QByteArray prefix = temporaryPrefix();
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(QByteArray(entry->d_name), prefix))
            continue;
        Fd leftover(::openat(folder, entry->d_name,
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened, named;
        if (leftover.get() >= 0 && ::fstat(leftover.get(), &opened) == 0 && S_ISREG(opened.st_mode)
            && ::flock(leftover.get(), LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

// A new temporary file in the folder, made as any new file is: 0666 less the umask, and always
// readable and writable by its owner. It is locked for as long as it stays open, so that no other
// copy takes it for a leftover.
int createTemporary(int folder, QByteArray &name)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray stem = temporaryPrefix() + QByteArray::number(::getpid()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        for (int i = 0; i < 6; ++i)
            name += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
        const int fd = ::openat(folder, name.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        struct stat st;
        // Where the file system keeps no locks, no other copy can take one to remove it either.
        const bool locked = (::flock(fd, LOCK_EX) == 0 || errno == ENOLCK || errno == EOPNOTSUPP)
                && ::fstat(fd, &st) == 0;
        // Another copy may have taken the file for a leftover before the lock: made anew then.
        if (locked && st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        if (!locked
            || ((st.st_mode & 0600) != 0600 && ::fchmod(fd, (st.st_mode & 07777) | 0600) != 0)) {
            const int saved = errno;
            ::close(fd);
            ::unlinkat(folder, name.constData(), 0);
            errno = saved;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool failed(SystemError *error, const SystemError &why)
{
    if (error)
        *error = why;
    return false;
}

bool isEmptyFile(int folder, const char *name)
{
    struct stat st;
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_size == 0;
}

// Why a target that could not be replaced stays: a configuration (a file, or a link to one,
// with something in it), or an entry of another kind.
SystemError occupied(int folder, const char *name)
{
    struct stat st;
    if (::fstatat(folder, name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        return SystemError::own(SystemError::Own::TargetNotEmpty);
    return SystemError::native(EEXIST);
}

// Gives the temporary file the target's name without ever replacing what is there, except an
// empty file: that one is swapped out in one step and, should it have been written meanwhile,
// swapped back. On failure the temporary file is gone, or, where a swap could not be undone,
// kept under a name no copy removes, holding what came out.
bool commit(int folder, const QByteArray &temporary, const char *target, SystemError *error)
{
    const char *ours = temporary.constData();
    auto discard = [&](const SystemError &why) {
        ::unlinkat(folder, ours, 0);
        return failed(error, why);
    };
    if (::renameat2(folder, ours, folder, target, RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL) {
        // A file system that knows no such flag: a new link fails on an existing name too.
        if (::linkat(folder, ours, folder, target, 0) != 0)
            return discard(errno == EEXIST ? occupied(folder, target) : SystemError::last());
        ::unlinkat(folder, ours, 0);
        return true;
    }
    if (errno != EEXIST)
        return discard(SystemError::last());
    if (!isEmptyFile(folder, target))
        return discard(occupied(folder, target));
    if (::renameat2(folder, ours, folder, target, RENAME_EXCHANGE) != 0)
        return discard(errno == EINVAL ? occupied(folder, target) : SystemError::last());
    // What came out now bears the temporary name.
    if (isEmptyFile(folder, ours)) {
        ::unlinkat(folder, ours, 0);
        return true;
    }
    if (::renameat2(folder, ours, folder, target, RENAME_EXCHANGE) == 0)
        return discard(occupied(folder, target));
    const SystemError why = SystemError::last();
    ::renameat(folder, ours, folder, (temporary + ".conserve").constData());
    return failed(error, why);
}

// Takes the copy back out of the target when it cannot be made to last: only if the target still
// names the copy.
void withdraw(int folder, const char *target, const QByteArray &temporary, const struct stat &copy)
{
    const char *ours = temporary.constData();
    auto isCopy = [&](const char *name) {
        struct stat st;
        return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == copy.st_dev
                && st.st_ino == copy.st_ino;
    };
    if (::renameat2(folder, target, folder, ours, RENAME_NOREPLACE) != 0) {
        // Without the flag, a look then a removal: a shorter guard, still a guard.
        if (errno == EINVAL && isCopy(target))
            ::unlinkat(folder, target, 0);
        return;
    }
    if (isCopy(ours))
        ::unlinkat(folder, ours, 0);
    else if (::renameat2(folder, ours, folder, target, RENAME_NOREPLACE) != 0)
        ::renameat(folder, ours, folder, (temporary + ".conserve").constData());
}

// Writes a folder's entries to the disk.
bool flushFolder(const char *path)
{
    Fd folder(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

// The temporary file of the copy under way, for a process that ends without waiting for it (its
// source may sit on a disk that no longer answers). The lock is held while the copy gives its
// file the target's name, so that an ending process never leaves a rename half done.
struct CopyUnderWay
{
    std::mutex lock;
    int folder = -1;
    QByteArray temporary;
};

CopyUnderWay &copyUnderWay()
{
    static CopyUnderWay copy;
    return copy;
}

// Makes the temporary file known for as long as it lives.
class Registration
{
public:
    // Under the lock that was held since the file was made.
    Registration(const std::unique_lock<std::mutex> &, int folder, const QByteArray &temporary)
    {
        copyUnderWay().folder = folder;
        copyUnderWay().temporary = temporary;
    }
    ~Registration()
    {
        const std::lock_guard guard(copyUnderWay().lock);
        copyUnderWay().folder = -1;
        copyUnderWay().temporary.clear();
    }
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
};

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

bool copyFile(const QString &source, const QString &target, SystemError *error)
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

    const qsizetype slash = targetName.lastIndexOf('/');
    const QByteArray folderName =
            slash < 0 ? QByteArray(".") : targetName.left(qMax<qsizetype>(slash, 1));
    const QByteArray name = targetName.mid(slash + 1);
    Fd folder(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return failed(error, SystemError::last());
    removeLeftovers(folder.get());
    QByteArray temporary;
    std::unique_lock making(copyUnderWay().lock);
    Fd to(createTemporary(folder.get(), temporary));
    if (to.get() < 0)
        return failed(error, SystemError::last());
    const Registration registration(making, folder.get(), temporary);
    making.unlock();

    // The source's permission bits are not the copy's: a Windows partition shows 0777, a disc
    // 0444, and the game must be able to rewrite its configuration.
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    struct stat copyStat;
    if (!copyContents(from.get(), to.get()) || ::futimens(to.get(), times) != 0
        || ::fsync(to.get()) != 0 || ::fstat(to.get(), &copyStat) != 0) {
        const SystemError why = SystemError::last();
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return failed(error, why);
    }
    {
        const std::lock_guard guard(copyUnderWay().lock);
        if (!commit(folder.get(), temporary, name.constData(), error))
            return false;
    }
    // Only a name on the disk makes the copy last: a move deletes its source after this.
    if (::fsync(folder.get()) != 0) {
        const SystemError why = SystemError::last();
        const std::lock_guard guard(copyUnderWay().lock);
        withdraw(folder.get(), name.constData(), temporary, copyStat);
        return failed(error, why);
    }
    return true;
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
    // Held until the process ends: no copy commits after this.
    copyUnderWay().lock.lock();
    if (copyUnderWay().folder >= 0)
        ::unlinkat(copyUnderWay().folder, copyUnderWay().temporary.constData(), 0);
}

} // namespace platform
