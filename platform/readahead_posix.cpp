#include "readahead.h"

#include "diskactivity_posix.h"
#include "siblinglistings_posix.h"
#include "walkfolder_posix.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Chosen by measurement on a cold 200,000-folder tree (bench/): with 4 threads the walk waited
// for the disk a fifth of its time, with 16 a fifteenth, and 32 gained nothing more. Blocked
// threads cost no processor time; what a cold folder costs is the system's work to read it.
constexpr int Threads = 16;
// A disk whose listings take a millisecond or more serves more of them at once than a fast one
// needs: a network or USB disk whose reads overlap, and a spinning disk that orders the reads
// queued to it (a simulated 20,000-folder tree: 1.5 ms reads, walk 4.0 s with 16 threads, 2.3 s
// with 64; 7200 rpm, 9.4 s and 6.3 s).
constexpr int ThreadsOnASlowDisk = 64;
// The disk is judged on the first listings of each drive: the time each takes, and the time
// between two of them coming back while all the threads read.
constexpr unsigned ListingsJudged = 128;
constexpr double SlowListing = 1e-3; // seconds
// A disk that gives listings back no sooner than this one after the other serves one read at a
// time and moves its head between them (a spinning disk). There the folders are read in the
// order they lie on the disk, which a folder's inode number roughly follows (ext4, xfs): a disk
// that takes the nearest read first otherwise wanders over the whole lead (walk 59 s in the
// walk's order, 32 s in the disk's), and one that orders by rotation loses nothing by it.
constexpr double SeekingListing = 0.5e-3;
// In the disk's order, the folders to read are taken from those that come next in the walk, in
// the order of their inode numbers, sweeping up and starting again at the lowest.
constexpr size_t DiskOrderWindow = 512;
// Folders listed ahead of the walk and not yet entered by it, at most, in number and in bytes of
// their listings (a leaf folder lists a few hundred bytes); and folders waiting to be listed,
// the furthest ahead dropped first.
constexpr size_t Lead = 2048;
constexpr size_t LeadBytes = 4 * 1024 * 1024;
constexpr size_t MostPending = 65536;

// A folder to read ahead: its path below the root, and its inode number, which tells roughly
// where it lies on the disk.
struct ReadAheadFolder
{
    std::string path;
    ino64_t inode = 0;
};

// Calls `each` with the entries of the open folder at that native path that are sub-folders the
// walk would enter.
template<typename Each>
void eachSubFolderEntered(int fd, const linux_folder::Entries &entries, const std::string &path,
                          const std::function<bool(const std::string &)> &enters, Each each)
{
    std::string sub = path;
    for (const linux_folder::Entry &entry : entries) {
        if (!linux_folder::isSubFolder(fd, entry))
            continue;
        sub.resize(path.size());
        sub.append(entry.d_name).push_back('/');
        if (enters(sub))
            each(entry);
    }
}

// Appends the sub-folders among these entries of the open folder at `below` (a path below the
// root) that the walk would enter, as paths below the root.
void subFoldersOf(int fd, const linux_folder::Entries &entries, const std::string &below,
                  const std::string &rootPath,
                  const std::function<bool(const std::string &)> &enters,
                  std::vector<ReadAheadFolder> &into)
{
    eachSubFolderEntered(fd, entries, rootPath + below, enters,
                         [&](const linux_folder::Entry &entry) {
                             into.push_back({below + entry.d_name + '/', entry.d_ino});
                         });
}

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

} // namespace

// The read-ahead goes down the tree on its own, in the walk's order: what it lists queues its
// sub-folders, and the threads take the folder that comes first in the walk among those it has
// not entered yet, however deep. What it lists whole waits for the walk, which then need not
// list the folder again.
struct ReadAhead::State
{
    Mode mode;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::map<std::string, ReadAheadFolder> pending; // by order in the walk
    std::string walked; // the order of the folder the walk entered last
    bool waiting = false; // for the walk to come closer, or for the disk to be read again
    unsigned drive = 0; // which drive's walk the reads under way belong to
    std::vector<std::thread> threads;
    int busy = 0;
    bool threadsRefused = false;
    std::atomic<bool> stopping = false;
    linux_folder::Folder root; // a descriptor of its own while a drive is walked
    std::string rootPath;
    std::function<bool(const std::string &)> enters;
    // Listings read ahead of the walk, by order in the walk; those of folders not listed whole
    // are empty.
    std::map<std::string, ListingAhead> ready;
    size_t readyBytes = 0;
    std::atomic<size_t> readyCount = 0; // read by the walk without the lock
    // How the disk of the drive being walked answers, from its first listings.
    size_t threadsWanted = Threads;
    bool diskOrder = false;
    ino64_t sweptTo = 0; // in the disk's order, the inode read last
    unsigned listed = 0;
    double firstListed = 0, listingTime = 0;
    std::unique_ptr<SiblingListings> siblings; // while the caches serve the walk

    explicit State(Mode m) : mode(m)
    {
        const unsigned otherCores = SiblingListings::otherCores();
        if (mode == Mode::OnOtherCores)
            siblings = std::make_unique<SiblingListings>(std::max(otherCores, 1u));
        else if (mode == Mode::WhenDiskIsRead && otherCores > 0)
            siblings = std::make_unique<SiblingListings>(otherCores);
    }

    bool aheadOnTheDisk() const
    {
        return mode == Mode::Always || mode == Mode::AlwaysInDiskOrder
                || (mode == Mode::WhenDiskIsRead && disk_activity::diskBeingRead());
    }

    // Under the lock: the next folder to read, in the walk's order or in the disk's.
    std::map<std::string, ReadAheadFolder>::iterator nextToRead()
    {
        if (!diskOrder)
            return pending.begin();
        auto best = pending.end(), lowest = pending.end();
        size_t looked = 0;
        for (auto at = pending.begin(); at != pending.end() && looked < DiskOrderWindow;
             ++at, ++looked) {
            const ino64_t inode = at->second.inode;
            if (lowest == pending.end() || inode < lowest->second.inode)
                lowest = at;
            if (inode >= sweptTo && (best == pending.end() || inode < best->second.inode))
                best = at;
        }
        if (best == pending.end())
            best = lowest;
        sweptTo = best->second.inode;
        return best;
    }

    // Under the lock: a listing of the drive took that long, having started at that time.
    void judge(double started, double took)
    {
        if (listed == 0)
            firstListed = started;
        listingTime += took;
        if (++listed != ListingsJudged || mode == Mode::AlwaysInDiskOrder)
            return;
        const double each = listingTime / listed;
        const double between = (seconds() - firstListed) / listed;
        if (each < SlowListing)
            return;
        diskOrder = between >= SeekingListing;
        threadsWanted = ThreadsOnASlowDisk;
        startThreads();
        wake.notify_all();
    }

    // Under the lock. With warm caches, reading ahead would only take processor time from the
    // walk: the read-ahead pauses as soon as the disk is no longer read.
    bool canRead()
    {
        if (stopping)
            return true;
        // What the walk has entered or passed is left to it.
        while (!pending.empty() && pending.begin()->first <= walked)
            pending.erase(pending.begin());
        if (pending.empty() || size_t(busy) >= threadsWanted)
            return false;
        waiting =
                size_t(busy) + ready.size() >= Lead || readyBytes >= LeadBytes || !aheadOnTheDisk();
        return !waiting;
    }

    void work()
    {
        // Named for whoever looks at the process's threads (top -H, a profiler).
        ::pthread_setname_np(::pthread_self(), "kivo3-readahead");
        std::unique_ptr<char[]> buffer(new char[WalkFolder::Listing::BufferSize]);
        std::vector<ReadAheadFolder> subFolders;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return canRead(); });
            if (stopping)
                return;
            auto next = pending.extract(nextToRead());
            const linux_folder::Folder from = root;
            const std::string fromPath = rootPath;
            const unsigned of = drive;
            ++busy;
            lock.unlock();
            subFolders.clear();
            const double started = seconds();
            ListingAhead listing =
                    list(from, fromPath, next.mapped().path, buffer.get(), subFolders);
            const double took = seconds() - started;
            lock.lock();
            if (of == drive && !stopping) {
                judge(started, took);
                queue(next.key(), subFolders);
                keep(std::move(next.key()), std::move(listing));
            }
            if (--busy == 0)
                idle.notify_all();
        }
    }

    // Opens and lists one folder, as the walk will, and keeps those of its sub-folders that
    // the walk would enter. Its listing when the walk's first read would have taken all of it.
    ListingAhead list(const linux_folder::Folder &from, const std::string &fromPath,
                      const std::string &folder, char *buffer,
                      std::vector<ReadAheadFolder> &subFolders)
    {
        ListingAhead whole;
        linux_folder::Folder opened;
        if (linux_folder::openFolderBeneath(from, folder.c_str(), opened)
            != linux_folder::Opening::Opened)
            return whole;
        auto collect = [&](const char *entries, ssize_t bytes) {
            subFoldersOf(opened.fd, {entries, size_t(std::max<ssize_t>(bytes, 0))}, folder,
                         fromPath, enters, subFolders);
        };
        constexpr size_t Size = WalkFolder::Listing::BufferSize;
        const ssize_t got = linux_folder::readEntries(opened.fd, buffer, Size);
        collect(buffer, got);
        // Whether anything follows, in what room is left.
        const ssize_t more =
                got > 0 ? linux_folder::readEntries(opened.fd, buffer + got, Size - got) : -1;
        if (more == 0) {
            whole = {static_cast<unsigned long long>(opened.device),
                     static_cast<unsigned long long>(opened.inode),
                     std::string(buffer, size_t(got)), true};
        } else if (got > 0) {
            collect(buffer + got, more);
            ssize_t next;
            while (!stopping.load(std::memory_order_relaxed)
                   && (next = linux_folder::readEntries(opened.fd, buffer, Size)) > 0)
                collect(buffer, next);
        }
        ::close(opened.fd);
        return whole;
    }

    // Under the lock: the sub-folders of the folder of that order, in the order listed.
    void queue(const std::string &order, std::vector<ReadAheadFolder> &subFolders)
    {
        if (subFolders.empty() || !startThreads())
            return;
        std::string key = order;
        unsigned index = 0;
        for (ReadAheadFolder &sub : subFolders) {
            key.resize(order.size());
            ReadAhead::orderKey(key, index++);
            pending.try_emplace(key, std::move(sub));
        }
        while (pending.size() > MostPending)
            pending.erase(std::prev(pending.end()));
        // One thread for each folder: those left asleep cost nothing.
        for (size_t i = 0; i < std::min(subFolders.size(), threadsWanted); ++i)
            wake.notify_one();
    }

    // Under the lock: what the walk has not entered yet waits for it.
    void keep(std::string order, ListingAhead listing)
    {
        if (order <= walked)
            return;
        readyBytes += listing.entries.size();
        const auto [at, added] = ready.try_emplace(std::move(order), std::move(listing));
        if (!added) { // listed twice, when the walk queued it too
            readyBytes -= at->second.entries.size();
            at->second = std::move(listing);
        }
        readyCount.store(ready.size(), std::memory_order_relaxed);
    }

    // Under the lock: the walk enters the folder of that order. What comes before in the walk
    // was passed by it.
    void walkedTo(const std::string &order)
    {
        walked = order;
        auto passed = ready.begin();
        for (; passed != ready.end() && passed->first <= order; ++passed)
            readyBytes -= passed->second.entries.size();
        ready.erase(ready.begin(), passed);
        readyCount.store(ready.size(), std::memory_order_relaxed);
        // Woken together once the walk has come a quarter of the lead closer, not at each folder.
        if (waiting && ready.size() <= Lead * 3 / 4 && readyBytes <= LeadBytes * 3 / 4)
            wake.notify_all();
    }

    // Under the lock: false when not even one thread could start (a thread limit, no memory
    // for a stack), and the read-ahead is then left out: it only ever saves time.
    bool startThreads()
    {
        if (threadsRefused)
            return false;
        try {
            while (threads.size() < threadsWanted)
                threads.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            threadsRefused = threads.empty();
            if (threadsRefused)
                pending.clear();
        }
        return !threadsRefused;
    }

    // Under the lock: waits for the reads under way, then forgets the root.
    void release(std::unique_lock<std::mutex> &lock)
    {
        pending.clear();
        walked.clear();
        ++drive;
        if (siblings)
            siblings->clear();
        idle.wait(lock, [this] { return busy == 0; });
        ready.clear();
        readyBytes = 0;
        readyCount = 0;
        // Each drive's disk is judged anew; threads started for a slower one stay, asleep.
        threadsWanted = Threads;
        diskOrder = mode == Mode::AlwaysInDiskOrder;
        sweptTo = 0;
        listed = 0;
        listingTime = 0;
        if (root.fd >= 0)
            ::close(root.fd);
        root = {};
    }
};

ReadAhead::ReadAhead(Mode mode) : m_state(std::make_unique<State>(mode)) { }

ReadAhead::~ReadAhead()
{
    stop();
    for (std::thread &thread : m_state->threads)
        thread.join();
    std::unique_lock lock(m_state->mutex);
    m_state->release(lock);
}

void ReadAhead::begin(const WalkFolder &root, const std::string &rootPath,
                      std::function<bool(const std::string &path)> enters)
{
    State &s = *m_state;
    std::unique_lock lock(s.mutex);
    s.release(lock);
    if (s.mode == Mode::Off || !root.listing() || s.stopping)
        return;
    s.root = root.listing()->folder;
    s.root.fd = ::fcntl(s.root.fd, F_DUPFD_CLOEXEC, 0);
    s.rootPath = rootPath;
    s.enters = std::move(enters);
}

void ReadAhead::orderKey(std::string &order, unsigned index)
{
    // Most significant byte first, so that comparing the text compares the indices.
    for (int shift = 8 * (OrderKeyBytes - 1); shift >= 0; shift -= 8)
        order.push_back(char(static_cast<unsigned char>(index >> shift)));
}

unsigned ReadAhead::lastIndex(const std::string &order)
{
    unsigned index = 0;
    for (size_t i = order.size() - OrderKeyBytes; i < order.size(); ++i)
        index = index << 8 | static_cast<unsigned char>(order[i]);
    return index;
}

void ReadAhead::announce(const WalkFolder &folder, const std::string &path,
                         const std::string &order)
{
    State &s = *m_state;
    const WalkFolder::Listing *listing = folder.listing();
    if (s.mode == Mode::Off || !listing || s.root.fd < 0)
        return;
    if (!s.aheadOnTheDisk()) {
        if (s.siblings) {
            std::vector<std::string> names;
            for (int half = 0; half < 2; ++half)
                eachSubFolderEntered(listing->folder.fd, listing->entries(half), path, s.enters,
                                     [&](const linux_folder::Entry &entry) {
                                         names.emplace_back(entry.d_name);
                                     });
            s.siblings->share(listing->folder, order, std::move(names));
        }
        return;
    }
    // Beside the walk, the disk would be read out of its order.
    if (s.siblings)
        s.siblings->clear();

    // A folder listed ahead has its sub-folders queued already, and the walk told where it is
    // when it took the listing.
    if (listing->subFoldersAhead)
        return;
    // In another, the sub-folders in the part of the listing read so far come next.
    std::vector<ReadAheadFolder> folders;
    const std::string below = path.substr(std::min(path.size(), s.rootPath.size()));
    for (int half = 0; half < 2; ++half)
        subFoldersOf(listing->folder.fd, listing->entries(half), below, s.rootPath, s.enters,
                     folders);
    const std::lock_guard lock(s.mutex);
    if (s.root.fd < 0 || s.stopping)
        return;
    s.walkedTo(order);
    s.queue(order, folders);
}

ListingAhead ReadAhead::take(const std::string &order)
{
    State &s = *m_state;
    ListingAhead listing = s.siblings ? s.siblings->take(order) : ListingAhead {};
    // On warm caches the read-ahead keeps none, and the walk passes without the lock.
    if (s.readyCount.load(std::memory_order_relaxed) == 0)
        return listing;
    const std::lock_guard lock(s.mutex);
    if (const auto at = s.ready.find(order); at != s.ready.end()) {
        s.readyBytes -= at->second.entries.size();
        // Its sub-folders are read ahead already.
        if (ListingAhead ahead = std::exchange(at->second, {}); !ahead.entries.empty())
            listing = std::move(ahead);
    }
    s.walkedTo(order);
    return listing;
}

void ReadAhead::end()
{
    std::unique_lock lock(m_state->mutex);
    m_state->release(lock);
}

void ReadAhead::stop()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->pending.clear();
    }
    if (m_state->siblings)
        m_state->siblings->stop();
    m_state->wake.notify_all();
}

} // namespace platform
