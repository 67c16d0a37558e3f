#include "walkfolder_posix.h"

#include "descriptors_posix.h"
#include "diskactivity_posix.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using linux_folder::Opening;

WalkFolder::Listing::~Listing()
{
    if (folder.fd >= 0)
        ::close(folder.fd);
    spareBuffers().emplace_back(buffer);
}

const linux_folder::Folder &WalkFolder::Listing::opened()
{
    if (folder.fd >= 0 || name.empty())
        return folder;
    linux_folder::Folder now;
    const bool open = linux_folder::openFolderBeneath(parent, name.c_str(), now) == Opening::Opened;
    name.clear(); // opened once, or never
    if (!open)
        return folder;
    const bool same = now.device == folder.device && now.inode == folder.inode;
    folder = now;
    // Another folder stands there now, or the same one numbered anew by a file system that
    // does not keep its inode numbers: it is read as the walk would have read it.
    if (!same) {
        readAhead = subFoldersAhead = false;
        half = 0;
        position = 0;
        if (!start()) {
            filled[0] = filled[1] = 0;
            complete = true;
        }
    }
    return folder;
}

// Buffers go back to a spare list instead of to the allocator, which would otherwise give the
// memory back to the system and ask for it again at every folder. There are never more of them
// than the walk is deep, and each thread that walks has its own.
std::vector<std::unique_ptr<char[]>> &WalkFolder::Listing::spareBuffers()
{
    thread_local std::vector<std::unique_ptr<char[]>> spare;
    return spare;
}

char *WalkFolder::Listing::takeBuffer()
{
    auto &spare = spareBuffers();
    if (spare.empty())
        return new char[2 * BufferSize];
    char *taken = spare.back().release();
    spare.pop_back();
    return taken;
}

ssize_t WalkFolder::Listing::read(int into)
{
    const ssize_t got =
            linux_folder::readEntries(folder.fd, buffer + size_t(into) * BufferSize, BufferSize);
    filled[into] = got > 0 ? size_t(got) : 0;
    return got;
}

bool WalkFolder::Listing::start()
{
    if (read(0) < 0)
        return false;
    complete = filled[0] == 0 || read(1) == 0;
    return true;
}

bool WalkFolder::Listing::startFrom(const ListingAhead &ahead)
{
    if (!fits(ahead) || ahead.device != folder.device || ahead.inode != folder.inode)
        return false;
    std::memcpy(buffer, ahead.entries.data(), ahead.entries.size());
    filled[0] = ahead.entries.size();
    complete = true;
    readAhead = true;
    subFoldersAhead = ahead.subFoldersAhead;
    return true;
}

const linux_folder::Entry *WalkFolder::Listing::next()
{
    for (;;) {
        if (position < filled[half]) {
            auto *entry = reinterpret_cast<const linux_folder::Entry *>(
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

namespace {

bool holdsSubFolder(const std::string &entries)
{
    for (const linux_folder::Entry &entry : linux_folder::Entries(entries.data(), entries.size())) {
        if (linux_folder::mayBeSubFolder(entry))
            return true;
    }
    return false;
}

WalkFolder::Opened listed(Opening opening, const linux_folder::Folder &folder,
                          std::unique_ptr<WalkFolder::Listing> &into,
                          const ListingAhead *ahead = nullptr)
{
    if (opening != Opening::Opened)
        return opening == Opening::System ? WalkFolder::Opened::System
                                          : WalkFolder::Opened::Unlistable;
    auto listing = std::make_unique<WalkFolder::Listing>(folder);
    if (!(ahead && listing->startFrom(*ahead)) && !listing->start())
        return WalkFolder::Opened::Unlistable;
    into = std::move(listing);
    return WalkFolder::Opened::Yes;
}

} // namespace

WalkFolder::WalkFolder() = default;
WalkFolder::~WalkFolder() = default;

WalkFolder::Opened WalkFolder::open(const char *nativePath)
{
    m_listing.reset();
    linux_folder::Folder folder;
    const Opening opening = linux_folder::openRoot(nativePath, folder);
    if (opening == Opening::Opened)
        allowDeepWalks();
    return listed(opening, folder, m_listing);
}

WalkFolder::Opened WalkFolder::open(const WalkFolder &parent, const char *name,
                                    const ListingAhead *ahead)
{
    m_listing.reset();
    if (!parent.m_listing)
        return Opened::Unlistable;
    const linux_folder::Folder &above = parent.m_listing->opened();
    if (above.fd < 0)
        return Opened::Unlistable;
    // A folder read ahead that holds no sub-folder is only looked at, not opened, unless one of
    // its files is: opening and closing it would be most of what it costs the walk.
    if (ahead && Listing::fits(*ahead) && !holdsSubFolder(ahead->entries)
        && linux_folder::isFolderBeneath(above, name, ahead->device, ahead->inode)) {
        m_listing = std::make_unique<Listing>(linux_folder::Folder {
                -1, dev_t(ahead->device), ino_t(ahead->inode), above.crossings});
        m_listing->parent = above;
        m_listing->name = name;
        m_listing->startFrom(*ahead);
        return Opened::Yes;
    }
    linux_folder::Folder folder;
    const Opened opened =
            listed(linux_folder::openFolderBeneath(above, name, folder), folder, m_listing, ahead);
    if (opened == Opened::Yes && !m_listing->readAhead)
        disk_activity::folderListed();
    return opened;
}

size_t WalkFolder::maxPathBytes()
{
    return PATH_MAX;
}

bool WalkFolder::holdsFile(const char *name) const
{
    if (!m_listing || name[0] == '.')
        return false;
    if (m_listing->complete) {
        // Most folders hold no such name: the listing already read says so without a lookup.
        bool listed = false;
        for (const linux_folder::Entry &entry : m_listing->entries(0)) {
            if ((listed = std::strcmp(entry.d_name, name) == 0))
                break;
        }
        if (!listed)
            return false;
    }
    // The entry's own status decides, as it will for every later step: the listing's type says
    // nothing of a link's target, and a folder that can be listed but not entered lists names
    // that cannot be opened.
    const int fd = m_listing->opened().fd;
    struct stat st;
    return fd >= 0 && ::fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

const char *WalkFolder::nextFolder()
{
    if (!m_listing)
        return nullptr;
    while (const linux_folder::Entry *entry = m_listing->next()) {
        // Only an entry of unknown type needs the folder open.
        if (linux_folder::mayBeSubFolder(*entry)
            && linux_folder::isSubFolder(m_listing->opened().fd, *entry))
            return entry->d_name;
    }
    return nullptr;
}

} // namespace platform
