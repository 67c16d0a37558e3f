#include "walkfolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

struct WalkFolder::Listing
{
    DIR *dir = nullptr;
    dev_t device = 0; // only where the kernel cannot refuse a crossing itself

    ~Listing()
    {
        if (dir)
            ::closedir(dir);
    }
};

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

bool kernelRefusesCrossings = true;

// Asks the kernel to refuse links and mount points while it opens the name: one system call,
// no stat of each folder.
int openBeneath(int parent, const char *name)
{
    if (kernelRefusesCrossings) {
        open_how how {};
        how.flags = DirectoryFlags;
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const int fd = int(::syscall(SYS_openat2, parent, name, &how, sizeof how));
        // Older kernels lack the call, and some sandboxes forbid it.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        kernelRefusesCrossings = false;
    }
    return ::openat(parent, name, DirectoryFlags);
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

WalkFolder::WalkFolder() = default;
WalkFolder::~WalkFolder() = default;

WalkFolder::Opened WalkFolder::open(const char *nativePath)
{
    m_listing.reset();
    const int fd = ::open(nativePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return Opened::Unlistable;
    }
    m_listing = std::make_unique<Listing>();
    m_listing->device = st.st_dev;
    m_listing->dir = ::fdopendir(fd);
    if (!m_listing->dir) {
        ::close(fd);
        m_listing.reset();
        return Opened::Unlistable;
    }
    return Opened::Yes;
}

WalkFolder::Opened WalkFolder::open(const WalkFolder &parent, const char *name)
{
    m_listing.reset();
    if (!parent.m_listing)
        return Opened::Unlistable;
    const int fd = openBeneath(::dirfd(parent.m_listing->dir), name);
    if (fd < 0)
        return errno == EXDEV || errno == ELOOP || errno == ENOTDIR ? Opened::System
                                                                    : Opened::Unlistable;
    auto listing = std::make_unique<Listing>();
    listing->device = parent.m_listing->device;
    if (!kernelRefusesCrossings) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_dev != listing->device) {
            ::close(fd);
            return Opened::System;
        }
    }
    listing->dir = ::fdopendir(fd);
    if (!listing->dir) {
        ::close(fd);
        return Opened::Unlistable;
    }
    m_listing = std::move(listing);
    return Opened::Yes;
}

bool WalkFolder::holdsFile(const char *name) const
{
    struct stat st;
    // A link to a file stands for the file; anything but a regular file is the system's.
    return m_listing && name[0] != '.' && ::fstatat(::dirfd(m_listing->dir), name, &st, 0) == 0
            && S_ISREG(st.st_mode);
}

const char *WalkFolder::nextFolder()
{
    if (!m_listing)
        return nullptr;
    while (const dirent *entry = ::readdir(m_listing->dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out of their listings.
            struct stat st;
            if (::fstatat(::dirfd(m_listing->dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        // A link is never a folder of the walk: to a folder it is system, to a file it is a file.
        if (type == DT_DIR)
            return entry->d_name;
    }
    return nullptr;
}

} // namespace platform
