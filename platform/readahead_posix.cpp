#include "readahead.h"

#include "walkfolder_posix.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Chosen by measurement on a cold 200,000-folder tree (bench/): of 4, 8 and 16 threads and of
// 256, 1,024 and 4,096 folders, this pair gave the shortest walk, and a fifth of the folders at
// most wait in the list.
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
    int rootFd = -1;
    dev_t device = 0;
    std::string rootPath;
    std::function<bool(const std::string &)> enters;

    explicit State(Mode m) : mode(m) { }

    void work()
    {
        std::unique_ptr<char[]> buffer(new char[linux_walk::BufferSize]);
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            if (stopping)
                return;
            const std::string folder = std::move(pending.back());
            pending.pop_back();
            const int root = rootFd;
            const dev_t rootDevice = device;
            ++busy;
            lock.unlock();
            read(root, rootDevice, folder, buffer.get());
            lock.lock();
            if (--busy == 0)
                idle.notify_all();
        }
    }

    // Opens and lists one folder, as the walk will: beneath the root, through no link and no
    // mount point, and no further when it is another device.
    void read(int root, dev_t rootDevice, const std::string &folder, char *buffer)
    {
        open_how how {};
        how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        how.resolve =
                RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        // Where the kernel cannot refuse links and mount points itself, nothing is read.
        const int fd = int(::syscall(SYS_openat2, root, folder.c_str(), &how, sizeof how));
        if (fd < 0)
            return;
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_dev == rootDevice) {
            while (!stopping.load(std::memory_order_relaxed)
                   && ::syscall(SYS_getdents64, fd, buffer, linux_walk::BufferSize) > 0) { }
        }
        ::close(fd);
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
        if (rootFd >= 0)
            ::close(rootFd);
        rootFd = -1;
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
    if (s.mode == Mode::Off || !root.m_listing || s.stopping)
        return;
    s.rootFd = ::fcntl(root.m_listing->fd, F_DUPFD_CLOEXEC, 0);
    s.device = root.m_listing->device;
    s.rootPath = rootPath;
    s.enters = std::move(enters);
}

void ReadAhead::announce(const WalkFolder &folder, const std::string &path)
{
    State &s = *m_state;
    if (s.mode == Mode::Off || (s.mode == Mode::WhenDiskIsRead && !linux_walk::diskBeingRead())
        || !folder.m_listing)
        return;

    // The sub-folders in the part of the listing read so far, first listed first read.
    const std::string below = path.substr(std::min(path.size(), s.rootPath.size()));
    std::vector<std::string> folders;
    const auto &listing = *folder.m_listing;
    for (int half = 0; half < 2; ++half) {
        const char *entries = listing.buffer + size_t(half) * linux_walk::BufferSize;
        for (size_t at = 0; at < listing.filled[half];) {
            auto *entry = reinterpret_cast<const linux_walk::linux_dirent64 *>(entries + at);
            at += entry->d_reclen;
            if (entry->d_type != DT_DIR || linux_walk::isDotOrDotDot(entry->d_name))
                continue;
            std::string sub = below + entry->d_name + '/';
            if (s.enters(s.rootPath + sub))
                folders.push_back(std::move(sub));
        }
    }
    if (folders.empty())
        return;

    {
        const std::lock_guard lock(s.mutex);
        if (s.rootFd < 0 || s.stopping)
            return;
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            s.pending.push_back(std::move(*it));
        // The oldest requests are the furthest ahead of the walk.
        while (s.pending.size() > Distance)
            s.pending.pop_front();
        if (!s.startThreads())
            return;
    }
    s.wake.notify_all();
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
