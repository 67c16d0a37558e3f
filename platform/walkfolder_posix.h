#pragma once

// The Linux backend's listing of an open folder of a walk, which its read-ahead also reads.

#include "folder_posix.h"
#include "walkfolder.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The listing is read with getdents64 straight into two buffers: when the whole folder fits in
// the first (the common case), the second read already says so, and the file test is answered
// from the entries read anyway instead of by a lookup.
struct WalkFolder::Listing
{
    static constexpr size_t BufferSize = 32 * 1024;

    linux_folder::Folder folder; // its descriptor -1 until it is needed, when read ahead
    char *buffer = nullptr; // 2 * BufferSize
    size_t filled[2] = {0, 0}; // bytes in each half
    int half = 0; // the half being read
    size_t position = 0;
    bool complete = false; // the first half holds the whole listing
    bool readAhead = false; // taken from a listing read ahead
    bool subFoldersAhead = false; // as that listing said
    // Where a folder not opened yet is opened from: its parent, open as long as it is.
    linux_folder::Folder parent;
    std::string name;

    explicit Listing(const linux_folder::Folder &open) : folder(open), buffer(takeBuffer()) { }
    ~Listing();

    // The open folder, opened first when it was not; its descriptor is -1 when it cannot be
    // opened. Another folder found there instead is listed anew.
    const linux_folder::Folder &opened();

    // The entries read so far from one half.
    linux_folder::Entries entries(int of) const
    {
        return {buffer + size_t(of) * BufferSize, filled[of]};
    }

    bool start();
    // Whether a listing read beforehand can stand in for this folder's own: it fits the buffer.
    static bool fits(const ListingAhead &ahead)
    {
        return !ahead.entries.empty() && ahead.entries.size() <= BufferSize;
    }
    // Takes a listing read beforehand in place of reading one, when it fits and is of this very
    // folder.
    bool startFrom(const ListingAhead &ahead);
    const linux_folder::Entry *next();

private:
    ssize_t read(int into);
    static std::vector<std::unique_ptr<char[]>> &spareBuffers();
    static char *takeBuffer();
};

} // namespace platform
