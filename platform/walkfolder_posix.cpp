#include "walkfolder_posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

namespace platform {

namespace linux_walk {

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr unsigned FoldersBetweenLooks = 64;
// 512-byte blocks read over those folders. A cold disk gives hundreds (a block or more a
// folder); with warm caches a few dozen still come, for folders the caches had let go, and
// those must not start the read-ahead.
constexpr long BlocksOfAColdDisk = 64;
constexpr long long ReadLately = 200'000'000; // nanoseconds

std::atomic<bool> kernelRefusesCrossings = true;
std::atomic<long> blocksRead = 0;
std::atomic<long long> lastRead = -ReadLately;

long long now()
{
    timespec time {};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

// Opens the folder of that name below an open one, refusing links, and mount points where the
// kernel can, in one system call and without a stat of each folder; -1 with errno on failure.
int openBeneath(int parent, const char *name)
{
    if (kernelRefusesCrossings.load(std::memory_order_relaxed)) {
        open_how how {};
        how.flags = DirectoryFlags;
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const int fd = int(::syscall(SYS_openat2, parent, name, &how, sizeof how));
        // Older kernels lack the call, and some sandboxes forbid it.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        kernelRefusesCrossings.store(false, std::memory_order_relaxed);
    }
    return ::openat(parent, name, DirectoryFlags);
}

} // namespace

void folderOpened()
{
    // The blocks that the process has read from disks, every few dozen folders: the clock would
    // be fooled by a walk that merely waits for a processor.
    thread_local unsigned folders = 0;
    if (++folders % FoldersBetweenLooks != 0)
        return;
    rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) == 0
        && usage.ru_inblock - blocksRead.exchange(usage.ru_inblock, std::memory_order_relaxed)
                >= BlocksOfAColdDisk)
        lastRead.store(now(), std::memory_order_relaxed);
}

bool diskBeingRead()
{
    return now() - lastRead.load(std::memory_order_relaxed) < ReadLately;
}

} // namespace linux_walk

using linux_walk::isDotOrDotDot;
using linux_walk::linux_dirent64;

namespace {

// A walk keeps one descriptor a level, and paths bound its depth to PATH_MAX / 2 levels: the
// soft limit of many desktops (1024) would run out first, for the whole process.
constexpr rlim_t DescriptorsForDeepWalks = PATH_MAX / 2 + 1024;

void allowDeepWalks()
{
    static const bool raised = [] {
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= DescriptorsForDeepWalks)
            return false;
        limit.rlim_cur = std::min(DescriptorsForDeepWalks, limit.rlim_max);
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }();
    (void)raised;
}

} // namespace

WalkFolder::WalkFolder() = default;
WalkFolder::~WalkFolder() = default;

WalkFolder::Opened WalkFolder::open(const char *nativePath)
{
    m_listing.reset();
    const int fd = ::open(nativePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0)
        return Opened::Unlistable;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Opened::Unlistable;
    }
    allowDeepWalks();
    auto listing = std::make_unique<Listing>(fd);
    listing->device = st.st_dev;
    if (!listing->start())
        return Opened::Unlistable;
    m_listing = std::move(listing);
    return Opened::Yes;
}

size_t WalkFolder::maxPathBytes()
{
    return PATH_MAX;
}

WalkFolder::Opened WalkFolder::open(const WalkFolder &parent, const char *name)
{
    m_listing.reset();
    if (!parent.m_listing)
        return Opened::Unlistable;
    const int fd = linux_walk::openBeneath(parent.m_listing->fd, name);
    if (fd < 0)
        return errno == EXDEV || errno == ELOOP || errno == ENOTDIR ? Opened::System
                                                                    : Opened::Unlistable;
    auto listing = std::make_unique<Listing>(fd);
    // The kernel refuses mount points only: a nested btrfs subvolume or snapshot is no mount,
    // yet it is another device, and it holds a copy of everything.
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != parent.m_listing->device)
        return Opened::System;
    listing->device = st.st_dev;
    linux_walk::folderOpened();
    if (!listing->start())
        return Opened::Unlistable;
    m_listing = std::move(listing);
    return Opened::Yes;
}

bool WalkFolder::holdsFile(const char *name) const
{
    if (!m_listing || name[0] == '.')
        return false;
    if (m_listing->complete) {
        // Most folders hold no such name: the listing already read says so without a lookup.
        const char *entries = m_listing->buffer;
        const char *end = entries + m_listing->filled[0];
        bool listed = false;
        for (const char *p = entries; p < end && !listed;
             p += reinterpret_cast<const linux_dirent64 *>(p)->d_reclen)
            listed = std::strcmp(reinterpret_cast<const linux_dirent64 *>(p)->d_name, name) == 0;
        if (!listed)
            return false;
    }
    // The entry's own status decides, as it will for every later step: the listing's type says
    // nothing of a link's target, and a folder that can be listed but not entered lists names
    // that cannot be opened.
    struct stat st;
    return ::fstatat(m_listing->fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

const char *WalkFolder::nextFolder()
{
    if (!m_listing)
        return nullptr;
    while (const linux_dirent64 *entry = m_listing->next()) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out of their listings.
            struct stat st;
            if (::fstatat(m_listing->fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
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
