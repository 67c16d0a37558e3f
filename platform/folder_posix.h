#pragma once

// The Linux backend's way to open a folder of a walk and to read its entries, shared by the
// walk and its read-ahead: opened beneath an open folder through no link and no mount point,
// listed with getdents64 straight into a buffer, without building a path per entry.

#include <cstddef>
#include <sys/types.h>

namespace platform::linux_folder {

// How folders below a walked drive's root are kept off other file systems. Found once for each
// drive: an older kernel lacks openat2 and some sandboxes forbid it, while a refusal met later
// comes from that one folder (a FUSE daemon, a security module), not from the call.
enum class Crossings {
    RefusedByKernel, // openat2 refuses mount points without opening them
    CheckedAfterOpening, // by device number: a mount point is opened, then left
};

struct Folder
{
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    Crossings crossings = Crossings::CheckedAfterOpening;
};

enum class Opening {
    Opened,
    System, // a link, or a folder of another device: not a folder to walk, nor to show
    Unlistable,
};

// Opens a folder by its native path (a drive's root, or the folder a walk starts from), and
// finds out how the folders below it are opened.
Opening openRoot(const char *nativePath, Folder &folder);

// Opens the folder at a path relative to an open one, one name or several separated by "/",
// beneath it, through no link and no mount point, and refuses it when it lies on another device
// all the same (a nested btrfs subvolume or snapshot is no mount, yet it holds a copy of
// everything).
Opening openFolderBeneath(const Folder &parent, const char *relativePath, Folder &folder);

// One entry as getdents64 writes it.
struct Entry
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The entries of a buffer that getdents64 filled, in the system's order.
class Entries
{
public:
    class Iterator
    {
    public:
        explicit Iterator(const char *at) : m_at(at) { }
        const Entry &operator*() const { return *reinterpret_cast<const Entry *>(m_at); }
        Iterator &operator++()
        {
            m_at += (**this).d_reclen;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return m_at < other.m_at; }

    private:
        const char *m_at;
    };

    Entries(const char *data, size_t bytes) : m_begin(data), m_end(data + bytes) { }
    Iterator begin() const { return Iterator(m_begin); }
    Iterator end() const { return Iterator(m_end); }

private:
    const char *m_begin;
    const char *m_end;
};

// Reads the next entries of an open folder into the buffer; the bytes written, 0 at the end of
// the listing, -1 with errno on failure.
ssize_t readEntries(int fd, char *buffer, size_t bytes);

// Whether an entry of the open folder is a sub-folder of it, "." and ".." left out and hidden
// ones included. A link is never one: to a folder it is system, to a file it is a file.
bool isSubFolder(int folderFd, const Entry &entry);

// Whether an entry may be a sub-folder before its folder is looked into: a folder, or an entry
// of a file system that leaves types out of its listings.
bool mayBeSubFolder(const Entry &entry);

// Whether the entry of that name in an open folder is, as it stands, the folder of that device
// and inode, on the open folder's device and not a mount point: found without opening it.
// Always false where the system cannot tell a mount point this way (before Linux 5.8).
bool isFolderBeneath(const Folder &parent, const char *name, dev_t device, ino_t inode);

} // namespace platform::linux_folder
