#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// The whole listing of a folder, read before the walk reached it, and the identity of the folder
// it was read from. It stands in for the walk's own reading only for that very folder: one
// renamed or replaced since is read again.
struct ListingAhead
{
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string entries; // as the backend reads them; empty when there is none
    bool subFoldersAhead = false; // its sub-folders are being read ahead of the walk already
};

// One open folder of a disk walk. It is opened relative to its parent, which keeps the walk
// off links and off other file systems, lists its sub-folders once in the system's order and
// answers whether it holds a given ordinary file, all without building a path per entry.
class WalkFolder
{
public:
    enum class Opened {
        Yes,
        System, // a link, or a folder of another device: not a folder to walk, nor to show
        Unlistable, // a folder that cannot be read
    };

    WalkFolder();
    ~WalkFolder();
    WalkFolder(const WalkFolder &) = delete;
    WalkFolder &operator=(const WalkFolder &) = delete;

    // Opens a folder by its native path: a drive's root or the folder a walk starts from.
    Opened open(const char *nativePath);
    // Opens the sub-folder of that name of an open folder, and lists it unless `ahead` holds
    // its listing already. The parent must stay open for as long as the sub-folder is.
    Opened open(const WalkFolder &parent, const char *name, const ListingAhead *ahead = nullptr);

    // Whether the folder holds an entry of that name that is neither hidden, nor system, nor a
    // folder (the rule of a search on one name for ordinary files), judged by the entry's own
    // status as any later opening of it would be.
    bool holdsFile(const char *name) const;

    // The name of the next entry that is a folder and is not marked system, hidden ones
    // included, "." and ".." left out; null at the end of the listing.
    const char *nextFolder();

    // The longest path, its terminating null included, that the system can open.
    static size_t maxPathBytes();

    // The backend's own state of the open folder, which only the backend knows; null when the
    // folder is not open. A folder entered from its listing ahead may not be opened yet.
    struct Listing;
    const Listing *listing() const { return m_listing.get(); }

private:
    std::unique_ptr<Listing> m_listing;
};

} // namespace platform
