#include "walkfolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr size_t BufferSize = 32 * 1024;

bool kernelRefusesCrossings = true;

struct linux_dirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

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

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

// The listing is read with getdents64 straight into two buffers: when the whole folder fits in
// the first (the common case), the second read already says so, and the file test is answered
// from the entries read anyway instead of by a lookup.
struct WalkFolder::Listing
{
    int fd = -1;
    dev_t device = 0;
    char *buffer = nullptr; // 2 * BufferSize
    size_t filled[2] = {0, 0}; // bytes in each half
    int half = 0; // the half being read
    size_t position = 0;
    bool complete = false; // the first half holds the whole listing

    explicit Listing(int descriptor) : fd(descriptor), buffer(takeBuffer()) { }
    ~Listing()
    {
        ::close(fd);
        spareBuffers().emplace_back(buffer);
    }

    // Buffers go back to a spare list instead of to the allocator, which would otherwise give
    // the memory back to the system and ask for it again at every folder. There are never more
    // of them than the walk is deep.
    static std::vector<std::unique_ptr<char[]>> &spareBuffers()
    {
        static std::vector<std::unique_ptr<char[]>> spare;
        return spare;
    }
    static char *takeBuffer()
    {
        auto &spare = spareBuffers();
        if (spare.empty())
            return new char[2 * BufferSize];
        char *buffer = spare.back().release();
        spare.pop_back();
        return buffer;
    }

    ssize_t read(int into)
    {
        const ssize_t got =
                ::syscall(SYS_getdents64, fd, buffer + size_t(into) * BufferSize, BufferSize);
        filled[into] = got > 0 ? size_t(got) : 0;
        return got;
    }

    bool start()
    {
        if (read(0) < 0)
            return false;
        complete = filled[0] == 0 || read(1) == 0;
        return true;
    }

    const linux_dirent64 *next()
    {
        for (;;) {
            if (position < filled[half]) {
                auto *entry = reinterpret_cast<const linux_dirent64 *>(
                        buffer + size_t(half) * BufferSize + position);
                position += entry->d_reclen;
                return entry;
            }
            if (complete)
                return nullptr;
            if (half == 0 && filled[1] > 0)
                half = 1;
            else if (read(half) <= 0)
                return nullptr;
            position = 0;
        }
    }
};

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
    const int fd = openBeneath(parent.m_listing->fd, name);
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
