#include "copycommit_posix.h"

#include "descriptors_posix.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace platform::linux_copy {

namespace {

bool failed(SystemError *error, const SystemError &why)
{
    if (error)
        *error = why;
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

bool allDigits(const QByteArray &text)
{
    return !text.isEmpty()
            && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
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
    return allDigits(pid) && !pid.startsWith('0');
}

// A copy's second name T.N carries its copy's inode number N; a cleaning that moves an empty file
// out of the way names it T.0, no copy's.
constexpr qint64 NotAside = -1;
qint64 asideOf(const QByteArray &name, const QByteArray &prefix)
{
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = name.mid(dot + 1);
    if (dot <= 0 || !isTemporaryName(name.left(dot), prefix) || !allDigits(number)
        || (number.startsWith('0') && number != "0"))
        return NotAside;
    bool ok = false;
    const qint64 inode = number.toLongLong(&ok);
    return ok ? inode : NotAside;
}

// A fresh name of this process's own, T.0.
QByteArray freshName(const QByteArray &ending)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = temporaryPrefix() + QByteArray::number(::getpid()) + '-';
    for (int i = 0; i < 6; ++i)
        name += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
    return name + ending;
}

bool isEmptyFile(int folder, const char *name)
{
    struct stat st;
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_size == 0;
}

bool names(int folder, const char *name, const struct stat &file)
{
    struct stat st;
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == file.st_dev
            && st.st_ino == file.st_ino;
}

// Why a target that could not be replaced stays: a configuration, or an entry of another kind.
SystemError occupied(int folder, const char *name)
{
    return isConfiguration(folder, name) ? SystemError::own(SystemError::Own::TargetNotEmpty)
                                         : SystemError::native(EEXIST);
}

// Gives a file the name `to` only where none is; without rename flags, by a new link.
bool moveWithoutReplacing(int folder, const char *from, const char *to)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL || ::linkat(folder, from, folder, to, 0) != 0)
        return false;
    ::unlinkat(folder, from, 0);
    return true;
}

// Moves a file to a name that only this process uses: nothing is there to replace.
bool moveToOwnName(int folder, const char *from, const char *own)
{
    return ::renameat2(folder, from, folder, own, RENAME_NOREPLACE) == 0
            || (errno == EINVAL && ::renameat(folder, from, folder, own) == 0);
}

// A file of ours found in a folder, opened so that its lock can be tried: written to where the
// system allows it, as NFS takes an exclusive lock only on a file open for writing.
int openForLock(int folder, const char *name)
{
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::openat(folder, name, O_RDWR | flags);
    return fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)
            ? fd
            : ::openat(folder, name, O_RDONLY | flags);
}

// Whether no running copy holds the file: where the file system keeps no locks, nobody can tell.
bool unlocked(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// The copies under way in this process, for a close that does not wait for them.
std::timed_mutex &registryLock()
{
    static std::timed_mutex lock;
    return lock;
}

std::vector<CopyCommit *> &registry()
{
    static std::vector<CopyCommit *> copies;
    return copies;
}

// A temporary file left by a copy that ended: removed once no copy holds its lock. It is moved
// to a name of this cleaning's own before it is looked at again, so that a file put under its
// name meanwhile is not removed for it.
void removeLeftover(int folder, const char *name)
{
    Fd leftover(openForLock(folder, name));
    struct stat opened;
    if (leftover.get() < 0 || ::fstat(leftover.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
        || !unlocked(leftover.get()))
        return;
    const QByteArray own = freshName({});
    if (!moveToOwnName(folder, name, own.constData()))
        return;
    if (names(folder, own.constData(), opened))
        ::unlinkat(folder, own.constData(), 0);
    else
        moveWithoutReplacing(folder, own.constData(), name);
}

// A file under a copy's second name: the copy, or what held the target's name.
void recoverAside(int folder, const char *name, qint64 copyInode, const char *target)
{
    Fd aside(openForLock(folder, name));
    struct stat held;
    if (aside.get() < 0 || ::fstat(aside.get(), &held) != 0 || !S_ISREG(held.st_mode))
        return;
    if (qint64(held.st_ino) == copyInode) {
        if (unlocked(aside.get()) && names(folder, name, held))
            ::unlinkat(folder, name, 0);
        return;
    }
    Fd inPlace(::openat(folder, target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat copy;
    if (inPlace.get() >= 0 && ::fstat(inPlace.get(), &copy) == 0 && S_ISREG(copy.st_mode)
        && qint64(copy.st_ino) == copyInode && copy.st_dev == held.st_dev) {
        // An exchange was made: while its copy runs, the commit is its own business.
        Fd copyLock(openForLock(folder, target));
        struct stat locked;
        if (copyLock.get() < 0 || ::fstat(copyLock.get(), &locked) != 0
            || qint64(locked.st_ino) != copyInode || !unlocked(copyLock.get()))
            return;
        if (held.st_size == 0) {
            ::unlinkat(folder, name, 0); // the empty file the copy replaced: the commit finished
            return;
        }
        // Written at the last moment: it takes its name back, and the copy comes out. Should the
        // copy have been replaced meanwhile, what replaced it keeps the name.
        if (::renameat2(folder, name, folder, target, RENAME_EXCHANGE) == 0) {
            if (names(folder, name, copy))
                ::unlinkat(folder, name, 0);
            else
                ::renameat2(folder, name, folder, target, RENAME_EXCHANGE);
        }
        return;
    }
    // Moved out by a copy taken back out: it takes its name back where that is free.
    if (moveWithoutReplacing(folder, name, target) || errno != EEXIST || held.st_size != 0)
        return; // kept where it is, when the name is taken again
    // An empty file is no one's configuration, but it is looked at only under a name of this
    // cleaning's own: a file written there meanwhile is not removed for it.
    const QByteArray own = freshName(".0");
    if (!moveToOwnName(folder, name, own.constData()))
        return;
    if (isEmptyFile(folder, own.constData()))
        ::unlinkat(folder, own.constData(), 0);
    else
        moveWithoutReplacing(folder, own.constData(), target); // or kept under that name
}

} // namespace

bool isConfiguration(int folder, const char *name)
{
    struct stat st;
    return ::fstatat(folder, name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

CopyCommit::CopyCommit(int folder, const QByteArray &folderPath, const QByteArray &target)
    : m_folder(folder), m_folderPath(folderPath), m_target(target)
{ }

CopyCommit::~CopyCommit()
{
    const std::lock_guard guard(registryLock());
    auto &copies = registry();
    copies.erase(std::remove(copies.begin(), copies.end(), this), copies.end());
    // T only ever names the copy.
    if (m_fd >= 0 && !m_committed)
        ::unlinkat(m_folder, m_temporary.constData(), 0);
    if (m_fd >= 0)
        ::close(m_fd); // and so the lock goes, once every name is settled
}

int CopyCommit::create()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = freshName({});
        int fd;
        {
            // Made and known in one step: a close removes it.
            const std::lock_guard guard(registryLock());
            fd = ::openat(m_folder, name.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return -1;
            m_fd = fd;
            m_temporary = name;
            m_writing = true;
            registry().push_back(this);
        }
        struct stat st;
        // Where the file system keeps no locks, no other copy can take one to remove it either.
        const bool locked = (::flock(fd, LOCK_EX) == 0 || errno == ENOLCK || errno == EOPNOTSUPP)
                && ::fstat(fd, &st) == 0;
        // Another copy may have taken the file for a leftover before the lock: made anew then.
        if (locked && st.st_nlink == 0) {
            const std::lock_guard guard(registryLock());
            ::close(m_fd);
            m_fd = -1;
            m_writing = false;
            registry().pop_back();
            continue;
        }
        // Made as any new file is (0666 less the umask), and always readable and writable by its
        // owner: the game must be able to rewrite its configuration.
        if (!locked
            || ((st.st_mode & 0600) != 0600 && ::fchmod(fd, (st.st_mode & 07777) | 0600) != 0))
            return -1; // removed with the commit
        m_aside = name + '.' + QByteArray::number(qulonglong(st.st_ino));
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool CopyCommit::commit(SystemError *error, CopyLeft *left)
{
    // A close waits for this a little, then ends the process with it.
    const std::lock_guard guard(registryLock());
    m_writing = false;
    if (::fstat(m_fd, &m_copy) != 0)
        return failed(error, SystemError::last());
    Route route;
    if (!takeName(route, error, left))
        return false;
    m_committed = true; // T is gone by now
    // Only a name on the disk makes the copy last: a move deletes its source after this.
    if (::fsync(m_folder) != 0) {
        const SystemError why = SystemError::last();
        if (!withdraw(route, left) && left)
            left->copyInTarget = true;
        return failed(error, why);
    }
    if (route != Route::Exchange || isEmptyFile(m_folder, m_aside.constData())) {
        if (route == Route::Exchange)
            ::unlinkat(m_folder, m_aside.constData(), 0);
        // Replaced since by another program: theirs is the configuration now, and a move must
        // keep its source.
        if (isCopy(m_target.constData()))
            return true;
        return failed(error, SystemError::own(SystemError::Own::TargetNotEmpty));
    }
    // The empty file swapped out was written after all, by a program that held it open: it
    // takes its name back.
    if (!withdraw(route, left) && left)
        left->copyInTarget = true;
    return failed(error, SystemError::own(SystemError::Own::TargetNotEmpty));
}

bool CopyCommit::takeName(Route &route, SystemError *error, CopyLeft *left)
{
    const char *ours = m_temporary.constData();
    const char *target = m_target.constData();
    const char *aside = m_aside.constData();
    route = Route::NoReplace;
    if (::renameat2(m_folder, ours, m_folder, target, RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL) {
        // A file system that knows no such flag: a new link fails on an existing name too.
        route = Route::Link;
        if (::linkat(m_folder, ours, m_folder, target, 0) != 0)
            return failed(error,
                          errno == EEXIST ? occupied(m_folder, target) : SystemError::last());
        ::unlinkat(m_folder, ours, 0);
        return true;
    }
    if (errno != EEXIST)
        return failed(error, SystemError::last());
    if (!isEmptyFile(m_folder, target))
        return failed(error, occupied(m_folder, target));
    route = Route::Exchange;
    if (::renameat2(m_folder, ours, m_folder, aside, RENAME_NOREPLACE) != 0)
        return failed(error, SystemError::last());
    if (::renameat2(m_folder, aside, m_folder, target, RENAME_EXCHANGE) != 0) {
        const int why = errno;
        ::unlinkat(m_folder, aside, 0); // still the copy: no one else renames to A
        return failed(error, why == EINVAL ? occupied(m_folder, target) : SystemError::native(why));
    }
    if (isEmptyFile(m_folder, aside))
        return true; // removed once the copy lasts, and swapped back if it does not
    // Written at the last moment: swapped back, and the copy comes out.
    if (!withdraw(route, left) && left)
        left->copyInTarget = true;
    return failed(error, SystemError::own(SystemError::Own::TargetNotEmpty));
}

// Takes the copy back out of the target's name: true when the target no longer names it.
bool CopyCommit::withdraw(Route route, CopyLeft *left)
{
    const char *target = m_target.constData();
    const char *aside = m_aside.constData();
    if (route == Route::Exchange
        && ::renameat2(m_folder, aside, m_folder, target, RENAME_EXCHANGE) == 0) {
        if (isCopy(aside)) {
            ::unlinkat(m_folder, aside, 0);
            return true;
        }
        // The copy had been replaced since: what replaced it goes back, and what the target held
        // comes out again.
        if (::renameat2(m_folder, aside, m_folder, target, RENAME_EXCHANGE) == 0
            && isEmptyFile(m_folder, aside))
            ::unlinkat(m_folder, aside, 0);
        else if (left)
            left->keptAs = pathOf(m_aside);
        return true;
    }
    if (route == Route::Exchange && errno != ENOENT)
        return false;
    // Removed from the target meanwhile: the copy is out, and the empty file takes its name back.
    struct stat st;
    if (route == Route::Exchange && ::fstatat(m_folder, target, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        moveWithoutReplacing(m_folder, aside, target);
        return true;
    }
    // Moved out of the target's name before it is looked at: a file written there meanwhile
    // is never removed for the copy.
    if (!moveToOwnName(m_folder, target, aside))
        return errno == ENOENT;
    if (isCopy(aside)) {
        ::unlinkat(m_folder, aside, 0);
        return true;
    }
    return putBack(left);
}

// Gives what was moved out of the target's name its name back, or says where it is kept.
bool CopyCommit::putBack(CopyLeft *left)
{
    if (!moveWithoutReplacing(m_folder, m_aside.constData(), m_target.constData()) && left
        && errno != ENOENT)
        left->keptAs = pathOf(m_aside);
    return true;
}

bool CopyCommit::isCopy(const char *name) const
{
    return names(m_folder, name, m_copy);
}

QString CopyCommit::pathOf(const QByteArray &name) const
{
    return QFile::decodeName(m_folderPath.endsWith('/') ? m_folderPath + name
                                                        : m_folderPath + '/' + name);
}

void CopyCommit::abandonAll()
{
    // A commit under way holds the lock: it finishes meanwhile, or ends with the process and the
    // next cleaning finishes or undoes it.
    if (!registryLock().try_lock_for(std::chrono::milliseconds(AbandonMilliseconds)))
        return;
    // Held until the process ends: no copy commits after this.
    for (const CopyCommit *copy : registry()) {
        if (copy->m_writing)
            ::unlinkat(copy->m_folder, copy->m_temporary.constData(), 0);
    }
}

void cleanFolder(int folder, const QByteArray &target)
{
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    // One cleaning at a time: two that swap the same names could each take the other's file
    // for the copy.
    const bool alone = ::flock(::dirfd(dir), LOCK_EX | LOCK_NB) == 0;
    const QByteArray prefix = temporaryPrefix();
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isTemporaryName(name, prefix))
            removeLeftover(folder, entry->d_name);
        else if (const qint64 copy = asideOf(name, prefix); copy != NotAside && alone)
            recoverAside(folder, entry->d_name, copy, target.constData());
    }
    ::closedir(dir);
}

} // namespace platform::linux_copy
