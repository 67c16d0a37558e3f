#include "readahead.h"

#include "diskactivity_posix.h"
#include "walkfolder_posix.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

constexpr int Threads = 8;
// Folders listed ahead of the walk at most, and folders waiting to be, the furthest ahead
// dropped first.
constexpr long Lead = 4096;
constexpr size_t MostPending = 65536;

} // namespace

// The read-ahead goes down the tree on its own, in the walk's order: a folder it lists puts its
// sub-folders at the front of the queue, so the folders the walk needs next come first, however
// deep. Whichever side reaches a folder first tells the other, so that no folder is listed twice
// by the read-ahead and none is read once the walk has passed it.
struct ReadAhead::State
{
    Mode mode;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::string> pending; // paths below the root; the next to read at the back
    // The folders that one side reached first: true when the read-ahead listed it (its
    // sub-folders are queued), false when the walk entered it first (it queued them itself).
    std::unordered_map<std::string, bool> reached;
    std::atomic<long> walked = 0; // folders the walk entered on this drive
    long listed = 0; // folders the read-ahead listed on this drive
    bool waiting = false; // for the walk to come closer, or for the disk to be read again
    unsigned drive = 0; // which drive's walk the reads under way belong to
    std::vector<std::thread> threads;
    int busy = 0;
    bool threadsRefused = false;
    std::atomic<bool> stopping = false;
    linux_folder::Folder root; // a descriptor of its own while a drive is walked
    std::string rootPath;
    std::function<bool(const std::string &)> enters;

    explicit State(Mode m) : mode(m) { }

    // Under the lock. With warm caches, reading ahead would only take processor time from the
    // walk: the read-ahead pauses as soon as the disk is no longer read.
    bool ready()
    {
        if (stopping)
            return true;
        if (pending.empty())
            return false;
        waiting = listed - walked.load(std::memory_order_relaxed) >= Lead
                || (mode == Mode::WhenDiskIsRead && !disk_activity::diskBeingRead());
        return !waiting;
    }

    void work()
    {
        // Named for whoever looks at the process's threads (top -H, a profiler).
        ::pthread_setname_np(::pthread_self(), "kivo3-readahead");
        std::unique_ptr<char[]> buffer(new char[WalkFolder::Listing::BufferSize]);
        std::vector<std::string> subFolders;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return ready(); });
            if (stopping)
                return;
            std::string folder = std::move(pending.back());
            pending.pop_back();
            if (const auto it = reached.find(folder); it != reached.end()) {
                reached.erase(it); // the walk was there first
                continue;
            }
            const linux_folder::Folder from = root;
            const std::string fromPath = rootPath;
            const unsigned of = drive;
            ++busy;
            ++listed;
            lock.unlock();
            subFolders.clear();
            list(from, fromPath, folder, buffer.get(), subFolders);
            lock.lock();
            if (of == drive && !stopping) {
                const auto [it, first] = reached.try_emplace(std::move(folder), true);
                if (first)
                    queue(subFolders);
                else
                    reached.erase(it);
            }
            if (--busy == 0)
                idle.notify_all();
        }
    }

    // Opens and lists one folder, as the walk will, and keeps those of its sub-folders that
    // the walk would enter.
    void list(const linux_folder::Folder &from, const std::string &fromPath,
              const std::string &folder, char *buffer, std::vector<std::string> &subFolders)
    {
        linux_folder::Folder opened;
        if (linux_folder::openFolderBeneath(from, folder.c_str(), opened)
            != linux_folder::Opening::Opened)
            return;
        ssize_t got;
        while (!stopping.load(std::memory_order_relaxed)
               && (got = linux_folder::readEntries(opened.fd, buffer,
                                                   WalkFolder::Listing::BufferSize))
                       > 0) {
            for (const linux_folder::Entry &entry : linux_folder::Entries(buffer, size_t(got))) {
                if (!linux_folder::isSubFolder(opened.fd, entry))
                    continue;
                std::string sub = folder + entry.d_name + '/';
                if (enters(fromPath + sub))
                    subFolders.push_back(std::move(sub));
            }
        }
        ::close(opened.fd);
    }

    // Under the lock: sub-folders in the order listed, the first to be read first.
    void queue(std::vector<std::string> &folders)
    {
        if (folders.empty() || !startThreads())
            return;
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            pending.push_back(std::move(*it));
        while (pending.size() > MostPending)
            pending.pop_front();
        // One thread for each folder: those left asleep cost nothing.
        for (size_t i = 0; i < std::min(folders.size(), size_t(Threads)); ++i)
            wake.notify_one();
    }

    // Under the lock: false when not even one thread could start (a thread limit, no memory
    // for a stack), and the read-ahead is then left out: it only ever saves time.
    bool startThreads()
    {
        if (threadsRefused)
            return false;
        try {
            while (threads.size() < size_t(Threads))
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
        reached.clear();
        ++drive;
        idle.wait(lock, [this] { return busy == 0; });
        walked = 0;
        listed = 0;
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

void ReadAhead::announce(const WalkFolder &folder, const std::string &path)
{
    State &s = *m_state;
    const WalkFolder::Listing *listing = folder.listing();
    if (s.mode == Mode::Off || !listing)
        return;
    s.walked.fetch_add(1, std::memory_order_relaxed);
    if (s.mode == Mode::WhenDiskIsRead && !disk_activity::diskBeingRead())
        return;

    const std::string below = path.substr(std::min(path.size(), s.rootPath.size()));
    {
        const std::lock_guard lock(s.mutex);
        if (s.root.fd < 0 || s.stopping)
            return;
        if (s.waiting)
            s.wake.notify_all();
        if (const auto it = s.reached.find(below); it != s.reached.end()) {
            // Listed ahead: its sub-folders are queued or read already.
            s.reached.erase(it);
            return;
        }
        if (!below.empty())
            s.reached.emplace(below, false);
    }

    // Not reached yet: the sub-folders in the part of the listing read so far come next.
    std::vector<std::string> folders;
    for (int half = 0; half < 2; ++half) {
        for (const linux_folder::Entry &entry : listing->entries(half)) {
            if (!linux_folder::isSubFolder(listing->folder.fd, entry))
                continue;
            std::string sub = below + entry.d_name + '/';
            if (s.enters(s.rootPath + sub))
                folders.push_back(std::move(sub));
        }
    }
    const std::lock_guard lock(s.mutex);
    if (s.root.fd >= 0 && !s.stopping)
        s.queue(folders);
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
    m_state->wake.notify_all();
}

} // namespace platform
