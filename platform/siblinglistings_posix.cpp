#include "siblinglistings_posix.h"

#include "diskactivity_posix.h"
#include "readahead.h"
#include "walkfolder_posix.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// One thread for each other core, no more: a thread that waits for a core takes it from the walk.
// With warm caches, the walk takes a listing handed over in about a quarter of the time it takes
// to list one, so more than three would wait for the walk (bench/, two cores: one other thread,
// warm walk alone 1.4 to 1.7 s instead of 2.0 to 2.3 s).
constexpr unsigned MostThreads = 3;
// Folders shared at once, those the walk is in, outermost first: each keeps a descriptor of its
// own, and a deep walk keeps one for each level already.
constexpr size_t MostJobs = 64;
// Sub-folders shared of one folder, from its first one, and bytes of listings kept for the walk:
// a leaf folder lists a few hundred bytes.
constexpr size_t MostShared = 4096;
constexpr size_t MostBytes = 4 * 1024 * 1024;
// How long the walk waits for the folder being listed when it reaches it, before it lists the
// folder itself: a listing from the caches is far shorter, one from a disk far longer.
constexpr auto LongestWait = std::chrono::microseconds(200);

enum State : unsigned char {
    Free,
    Listing, // by another core
    Ready,
    Walked, // the walk reads it itself
};

unsigned cores()
{
    cpu_set_t set;
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : 1;
}

} // namespace

struct SiblingListings::Slot
{
    std::string name;
    std::atomic<State> state = Free;
    ListingAhead listing; // written before the state turns Ready
};

struct SiblingListings::Job
{
    std::string order;
    linux_folder::Folder parent; // a descriptor of its own
    std::unique_ptr<Slot[]> slots;
    size_t count = 0;
    std::atomic<size_t> walked = 0; // the walk has come to the slots before this one
    // Under the lock: the other cores list the slots before this one, last first; listings made
    // in an earlier round are not handed over.
    size_t below = 0;
    unsigned round = 0;
    bool dropped = false;

    ~Job()
    {
        if (parent.fd >= 0)
            ::close(parent.fd);
    }
};

SiblingListings::SiblingListings(unsigned threads) : m_wanted(threads) { }

SiblingListings::~SiblingListings()
{
    stop();
    for (std::thread &thread : m_threads)
        thread.join();
}

unsigned SiblingListings::otherCores()
{
    return std::min(cores() - 1, MostThreads);
}

void SiblingListings::share(const linux_folder::Folder &parent, const std::string &order,
                            std::vector<std::string> names)
{
    if (names.empty() || m_wanted == 0)
        return;
    std::shared_ptr<Job> job;
    if (names.size() >= 2 && parent.fd >= 0 && m_jobs.size() < MostJobs && !m_stopping) {
        job = std::make_shared<Job>();
        job->order = order;
        job->parent = parent;
        job->parent.fd = ::fcntl(parent.fd, F_DUPFD_CLOEXEC, 0);
        job->count = std::min(names.size(), MostShared);
        job->slots = std::make_unique<Slot[]>(job->count);
        for (size_t i = 0; i < job->count; ++i)
            job->slots[i].name = std::move(names[i]);
        job->below = job->count;
    }

    const std::lock_guard lock(m_mutex);
    // The walk goes down into this folder: what was listed of the folders around it would wait
    // for it as long as it stays below, and may have changed by then. They are listed again once
    // the walk is back.
    for (const auto &shared : m_jobs)
        restart(*shared);
    m_walkDeeper = !job || job->parent.fd < 0 || !startThreads();
    if (m_walkDeeper)
        return;
    m_jobs.push_back(std::move(job));
    m_wake.notify_all();
}

// Under the lock: false when not even one thread could start (a thread limit, no memory for a
// stack), and nothing is listed beside the walk then.
bool SiblingListings::startThreads()
{
    if (m_threadsRefused)
        return false;
    try {
        while (m_threads.size() < m_wanted)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        m_threadsRefused = m_threads.empty();
    }
    return !m_threadsRefused;
}

ListingAhead SiblingListings::take(const std::string &order)
{
    // Only this thread changes the jobs, so it reads them without the lock.
    auto parentOf = [&order](const Job &job) {
        return order.size() >= job.order.size() + ReadAhead::OrderKeyBytes
                && order.compare(0, job.order.size(), job.order) == 0;
    };
    if (m_jobs.empty())
        return {};
    // The walk has left the folders whose order does not lead to this one.
    bool back = false;
    if (!parentOf(*m_jobs.back())) {
        const std::lock_guard lock(m_mutex);
        while (!m_jobs.empty() && !parentOf(*m_jobs.back())) {
            drop(*m_jobs.back());
            m_jobs.pop_back();
        }
        if (m_jobs.empty())
            return {};
        back = true;
    }
    Job &job = *m_jobs.back();
    if (order.size() != job.order.size() + ReadAhead::OrderKeyBytes) {
        // Down in a folder that shared nothing, as one whose sub-folders come late in its
        // listing: what was listed around it would wait for the walk.
        if (!m_walkDeeper) {
            const std::lock_guard lock(m_mutex);
            for (const auto &shared : m_jobs)
                restart(*shared);
            m_walkDeeper = true;
        }
        return {};
    }
    const size_t index = ReadAhead::lastIndex(order);
    if (index < job.count)
        job.walked.store(index + 1, std::memory_order_relaxed);
    if (back || m_walkDeeper) {
        // Back in the innermost folder shared, which the other cores list again.
        const std::lock_guard lock(m_mutex);
        m_walkDeeper = false;
        m_wake.notify_all();
    }
    if (index >= job.count)
        return {};
    Slot &slot = job.slots[index];
    State state = Free;
    if (slot.state.compare_exchange_strong(state, Walked, std::memory_order_acquire))
        return {};
    // Being listed: the other core is about to hand it over.
    const auto until = std::chrono::steady_clock::now() + LongestWait;
    for (unsigned spins = 0; state == Listing; ++spins) {
        if (spins >= 256) {
            // Given up on past the wait, and then listed by the walk alone.
            if (std::chrono::steady_clock::now() > until
                && slot.state.compare_exchange_strong(state, Walked, std::memory_order_acquire))
                return {};
            ::sched_yield(); // in case the other thread waits for this core
        }
        state = slot.state.load(std::memory_order_acquire);
    }
    if (state != Ready)
        return {};
    ListingAhead listing = std::exchange(slot.listing, {});
    slot.state.store(Walked, std::memory_order_relaxed);
    const size_t left = m_readyBytes.fetch_sub(listing.entries.size()) - listing.entries.size();
    if (m_roomWanted && left < MostBytes / 2) {
        const std::lock_guard lock(m_mutex);
        m_roomWanted = false;
        m_wake.notify_all();
    }
    return listing;
}

void SiblingListings::clear()
{
    if (m_jobs.empty())
        return;
    const std::lock_guard lock(m_mutex);
    for (const auto &job : m_jobs)
        drop(*job);
    m_jobs.clear();
}

void SiblingListings::stop()
{
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
}

// Under the lock, from the walk: the listings not handed over yet are dropped, and the slots
// ahead of the walk listed again from the last one.
void SiblingListings::restart(Job &job)
{
    ++job.round;
    job.below = job.count;
    for (size_t i = 0; i < job.count; ++i) {
        Slot &slot = job.slots[i];
        if (slot.state.load(std::memory_order_relaxed) != Ready)
            continue;
        m_readyBytes -= std::exchange(slot.listing, {}).entries.size();
        slot.state.store(Free, std::memory_order_relaxed);
    }
    if (m_roomWanted)
        m_wake.notify_all();
}

// Under the lock, from the walk.
void SiblingListings::drop(Job &job)
{
    restart(job);
    job.dropped = true;
}

// Under the lock: the slot to list next, ahead of the walk, the last one first.
bool SiblingListings::pick(std::shared_ptr<Job> &job, size_t &index, unsigned &round)
{
    if (m_readyBytes >= MostBytes) {
        m_roomWanted = true;
        // Looked at again after the flag, as the walk frees room before it looks at the flag.
        if (m_readyBytes >= MostBytes)
            return false;
        m_roomWanted = false;
    }
    // Only the innermost folder: the walk would find what was listed around it listed long ago.
    if (m_jobs.empty() || m_walkDeeper)
        return false;
    Job &innermost = *m_jobs.back();
    while (innermost.below > innermost.walked.load(std::memory_order_relaxed)) {
        const size_t i = --innermost.below;
        State state = Free;
        if (innermost.slots[i].state.compare_exchange_strong(state, Listing,
                                                             std::memory_order_relaxed)) {
            job = m_jobs.back();
            index = i;
            round = innermost.round;
            return true;
        }
        if (state == Walked) { // the walk has come to it, and so to all before it
            innermost.below = 0;
            break;
        }
    }
    return false;
}

void SiblingListings::work()
{
    // Named for whoever looks at the process's threads (top -H, a profiler).
    ::pthread_setname_np(::pthread_self(), "kivo3-siblings");
    const std::unique_ptr<char[]> buffer(new char[WalkFolder::Listing::BufferSize]);
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::shared_ptr<Job> job;
        size_t index = 0;
        unsigned round = 0;
        m_wake.wait(lock, [&] { return m_stopping || pick(job, index, round); });
        if (m_stopping)
            return;
        lock.unlock();
        list(*job, index, buffer.get());
        lock.lock();
        Slot &slot = job->slots[index];
        const size_t bytes = slot.listing.entries.size();
        State state = Listing;
        if (job->dropped || job->round != round) {
            slot.listing = {};
            slot.state.compare_exchange_strong(state, Free, std::memory_order_relaxed);
            continue;
        }
        m_readyBytes += bytes;
        if (!slot.state.compare_exchange_strong(state, Ready, std::memory_order_release)) {
            m_readyBytes -= bytes; // the walk stopped waiting for it
            slot.listing = {};
        }
    }
}

// Opens and lists the folder as the walk would, keeping its listing only when the first read
// took all of it.
void SiblingListings::list(Job &job, size_t index, char *buffer)
{
    Slot &slot = job.slots[index];
    linux_folder::Folder opened;
    if (linux_folder::openFolderBeneath(job.parent, slot.name.c_str(), opened)
        != linux_folder::Opening::Opened)
        return;
    constexpr size_t Size = WalkFolder::Listing::BufferSize;
    disk_activity::folderListed();
    const ssize_t got = linux_folder::readEntries(opened.fd, buffer, Size);
    if (got > 0 && linux_folder::readEntries(opened.fd, buffer + got, Size - size_t(got)) == 0)
        slot.listing = {static_cast<unsigned long long>(opened.device),
                        static_cast<unsigned long long>(opened.inode),
                        std::string(buffer, size_t(got))};
    ::close(opened.fd);
}

} // namespace platform
