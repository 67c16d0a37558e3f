#include "folder_posix.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::linux_folder {

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

int openat2(int parent, const char *path)
{
    open_how how {};
    how.flags = DirectoryFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, parent, path, &how, sizeof how));
}

// Whether the entry of an open folder is a mount point, asked without opening it: opening the
// root of a dead network mount blocks, and a bind mount of a folder of the same file system shows
// no other device. False where the system cannot tell (before Linux 5.8).
bool isMountPoint(int folder, const char *name)
{
    struct statx st;
    return ::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &st) == 0
            && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
            && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Without the kernel's help: one name at a time, none of them a link nor a mount point, each
// checked for its device before the next is opened.
int openOneByOne(const Folder &parent, const char *relativePath)
{
    int fd = parent.fd;
    const char *name = relativePath;
    std::string component;
    while (*name) {
        const char *end = std::strchr(name, '/');
        const size_t length = end ? size_t(end - name) : std::strlen(name);
        component.assign(name, length);
        name += length + (end ? 1 : 0);
        if (component.empty())
            continue;
        const bool mountPoint = isMountPoint(fd, component.c_str());
        const int inner = mountPoint ? -1 : ::openat(fd, component.c_str(), DirectoryFlags);
        const int saved = mountPoint ? EXDEV : errno;
        if (fd != parent.fd)
            ::close(fd);
        if (inner < 0) {
            errno = saved;
            return -1;
        }
        fd = inner;
        struct stat st;
        if (*name && (::fstat(fd, &st) != 0 || st.st_dev != parent.device)) {
            ::close(fd);
            errno = EXDEV;
            return -1;
        }
    }
    if (fd == parent.fd) {
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

Opening openRoot(const char *nativePath, Folder &folder)
{
    folder = Folder();
    const int fd = ::open(nativePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Opening::Unlistable;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Opening::Unlistable;
    }
    folder.fd = fd;
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    // The root itself, which is open already, cannot be what refuses: only the call can.
    const int probe = openat2(fd, ".");
    if (probe >= 0) {
        ::close(probe);
        folder.crossings = Crossings::RefusedByKernel;
    }
    return Opening::Opened;
}

Opening openFolderBeneath(const Folder &parent, const char *relativePath, Folder &folder)
{
    folder = Folder();
    const int fd = parent.crossings == Crossings::RefusedByKernel
            ? openat2(parent.fd, relativePath)
            : openOneByOne(parent, relativePath);
    if (fd < 0)
        return errno == EXDEV || errno == ELOOP || errno == ENOTDIR ? Opening::System
                                                                    : Opening::Unlistable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != parent.device) {
        ::close(fd);
        return Opening::System;
    }
    folder = {fd, st.st_dev, st.st_ino, parent.crossings};
    return Opening::Opened;
}

ssize_t readEntries(int fd, char *buffer, size_t bytes)
{
    return ::syscall(SYS_getdents64, fd, buffer, bytes);
}

bool isSubFolder(int folderFd, const Entry &entry)
{
    if (!mayBeSubFolder(entry))
        return false;
    if (entry.d_type == DT_DIR)
        return true;
    struct stat st;
    return ::fstatat(folderFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool mayBeSubFolder(const Entry &entry)
{
    const char *name = entry.d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        return false;
    // Some file systems leave the type out of their listings.
    return entry.d_type == DT_DIR || entry.d_type == DT_UNKNOWN;
}

bool isFolderBeneath(const Folder &parent, const char *name, dev_t device, ino_t inode)
{
    struct statx st;
    // A mount point is told by its attribute: the device alone does not show a folder of the
    // same file system mounted there.
    return ::statx(parent.fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO,
                   &st)
            == 0
            && S_ISDIR(st.stx_mode) && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
            && !(st.stx_attributes & STATX_ATTR_MOUNT_ROOT)
            && makedev(st.stx_dev_major, st.stx_dev_minor) == parent.device
            && parent.device == device && st.stx_ino == inode;
}

} // namespace platform::linux_folder
