#pragma once

// The Linux backend's folder listing, shared by the walk and its read-ahead.

#include "walkfolder.h"

#include <memory>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace linux_walk {

inline constexpr size_t BufferSize = 32 * 1024;

struct linux_dirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

inline bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Told of each folder a walk opens. Whether the process has lately read from a disk, rather
// than from the system's caches: the read-ahead runs only then, since with warm caches it
// would only take processor time from the walk.
void folderOpened();
bool diskBeingRead();

} // namespace linux_walk

// The listing is read with getdents64 straight into two buffers: when the whole folder fits in
// the first (the common case), the second read already says so, and the file test is answered
// from the entries read anyway instead of by a lookup.
struct WalkFolder::Listing
{
    int fd = -1;
    dev_t device = 0;
    char *buffer = nullptr; // 2 * linux_walk::BufferSize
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
    // of them than the walk is deep, and each thread that walks has its own.
    static std::vector<std::unique_ptr<char[]>> &spareBuffers()
    {
        thread_local std::vector<std::unique_ptr<char[]>> spare;
        return spare;
    }
    static char *takeBuffer()
    {
        auto &spare = spareBuffers();
        if (spare.empty())
            return new char[2 * linux_walk::BufferSize];
        char *buffer = spare.back().release();
        spare.pop_back();
        return buffer;
    }

    ssize_t read(int into)
    {
        const ssize_t got =
                ::syscall(SYS_getdents64, fd, buffer + size_t(into) * linux_walk::BufferSize,
                          linux_walk::BufferSize);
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

    const linux_walk::linux_dirent64 *next()
    {
        for (;;) {
            if (position < filled[half]) {
                auto *entry = reinterpret_cast<const linux_walk::linux_dirent64 *>(
                        buffer + size_t(half) * linux_walk::BufferSize + position);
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

} // namespace platform
