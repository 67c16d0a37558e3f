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
#include <vector>

namespace platform {

namespace {

// Chosen by measurement on a cold 200,000-folder tree (bench/): of 4, 8 and 16 threads and of
// 256, 1,024 and 4,096 folders, this pair gave the shortest walk, and a fifth of the folders at
// most wait in the list. A read-ahead that went down the tree on its own, however deep, cut the
// walk's waits on the disk from about a tenth of its time to a twentieth, but spent more
// processor time than it saved: what a cold walk costs here is the processor time of the
// reads themselves (submitting each, taking its completion), not waiting for the disk.
constexpr int Threads = 8;
constexpr size_t Distance = 1024;

} // namespace

struct ReadAhead::State
{
    Mode mode;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::string> pending; // paths below the root; the next to read at the back
    std::vector<std::thread> threads;
    int busy = 0;
    bool threadsRefused = false;
    std::atomic<bool> stopping = false;
    linux_folder::Folder root; // a descriptor of its own while a drive is walked
    std::string rootPath;
    std::function<bool(const std::string &)> enters;

    explicit State(Mode m) : mode(m) { }

    void work()
    {
        // Named for whoever looks at the process's threads (top -H, a profiler).
        ::pthread_setname_np(::pthread_self(), "kivo3-readahead");
        std::unique_ptr<char[]> buffer(new char[WalkFolder::Listing::BufferSize]);
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            if (stopping)
                return;
            const std::string folder = std::move(pending.back());
            pending.pop_back();
            const linux_folder::Folder from = root;
            ++busy;
            lock.unlock();
            read(from, folder, buffer.get());
            lock.lock();
            if (--busy == 0)
                idle.notify_all();
        }
    }

    // Opens and lists one folder, as the walk will.
    void read(const linux_folder::Folder &from, const std::string &folder, char *buffer)
    {
        linux_folder::Folder opened;
        if (linux_folder::openFolderBeneath(from, folder.c_str(), opened)
            != linux_folder::Opening::Opened)
            return;
        while (!stopping.load(std::memory_order_relaxed)
               && linux_folder::readEntries(opened.fd, buffer, WalkFolder::Listing::BufferSize)
                       > 0) { }
        ::close(opened.fd);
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
        idle.wait(lock, [this] { return busy == 0; });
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
    if (s.mode == Mode::Off || (s.mode == Mode::WhenDiskIsRead && !disk_activity::diskBeingRead())
        || !listing)
        return;

    // The sub-folders in the part of the listing read so far, first listed first read.
    const std::string below = path.substr(std::min(path.size(), s.rootPath.size()));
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
    if (folders.empty())
        return;

    {
        const std::lock_guard lock(s.mutex);
        if (s.root.fd < 0 || s.stopping)
            return;
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            s.pending.push_back(std::move(*it));
        // The oldest requests are the furthest ahead of the walk.
        while (s.pending.size() > Distance)
            s.pending.pop_front();
        if (!s.startThreads())
            return;
    }
    // One thread for each folder: those left asleep cost nothing.
    for (size_t i = 0; i < std::min(folders.size(), size_t(Threads)); ++i)
        s.wake.notify_one();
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
