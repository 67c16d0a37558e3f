#include "siblinglistings_posix.h"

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
// walk 1.4 to 1.8 s instead of 2.2 to 2.6 s).
constexpr unsigned MostThreads = 3;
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

// The index that ReadAhead::orderKey appended to a parent's order.
size_t indexIn(const std::string &order)
{
    size_t index = 0;
    for (size_t i = order.size() - 4; i < order.size(); ++i)
        index = index << 8 | static_cast<unsigned char>(order[i]);
    return index;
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
    size_t below = 0; // the other cores list the slots before this one, last first; under the lock
    bool dropped = false; // under the lock

    ~Job()
    {
        if (parent.fd >= 0)
            ::close(parent.fd);
    }
};

SiblingListings::SiblingListings() : m_wanted(std::min(cores() - 1, MostThreads)) { }

SiblingListings::~SiblingListings()
{
    stop();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool SiblingListings::worthIt()
{
    return cores() > 1;
}

void SiblingListings::share(const linux_folder::Folder &parent, const std::string &order,
                            std::vector<std::string> names)
{
    if (names.size() < 2 || parent.fd < 0 || m_wanted == 0 || m_stopping)
        return;
    auto job = std::make_shared<Job>();
    job->order = order;
    job->parent = parent;
    job->parent.fd = ::fcntl(parent.fd, F_DUPFD_CLOEXEC, 0);
    if (job->parent.fd < 0)
        return;
    job->count = std::min(names.size(), MostShared);
    job->slots = std::make_unique<Slot[]>(job->count);
    for (size_t i = 0; i < job->count; ++i)
        job->slots[i].name = std::move(names[i]);
    job->below = job->count;

    const std::lock_guard lock(m_mutex);
    if (m_threadsRefused)
        return;
    try {
        while (m_threads.size() < m_wanted)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        m_threadsRefused = m_threads.empty();
        if (m_threadsRefused)
            return;
    }
    m_jobs.push_back(std::move(job));
    m_wake.notify_all();
}

ListingAhead SiblingListings::take(const std::string &order)
{
    // Only this thread changes the jobs, so it reads them without the lock.
    auto parentOf = [&order](const Job &job) {
        return order.size() >= job.order.size() + 4
                && order.compare(0, job.order.size(), job.order) == 0;
    };
    if (m_jobs.empty())
        return {};
    // The walk has left the folders whose order does not lead to this one.
    while (!m_jobs.empty() && !parentOf(*m_jobs.back())) {
        const std::lock_guard lock(m_mutex);
        drop(*m_jobs.back());
        m_jobs.pop_back();
    }
    if (m_jobs.empty() || order.size() != m_jobs.back()->order.size() + 4)
        return {};
    Job &job = *m_jobs.back();
    const size_t index = indexIn(order);
    if (index >= job.count)
        return {};
    job.walked.store(index + 1, std::memory_order_relaxed);
    Slot &slot = job.slots[index];
    State state = Free;
    if (slot.state.compare_exchange_strong(state, Walked, std::memory_order_acquire))
        return {};
    // Being listed: the other core is about to hand it over.
    const auto until = std::chrono::steady_clock::now() + LongestWait;
    for (unsigned spins = 0; state == Listing; ++spins) {
        if (spins % 64 == 63 && std::chrono::steady_clock::now() > until)
            return {};
        if (spins >= 256)
            ::sched_yield(); // in case the other thread waits for this core
        state = slot.state.load(std::memory_order_acquire);
    }
    if (state != Ready)
        return {};
    ListingAhead listing = std::exchange(slot.listing, {});
    slot.state.store(Walked, std::memory_order_relaxed);
    const size_t left = m_readyBytes.fetch_sub(listing.entries.size()) - listing.entries.size();
    if (m_roomWanted.load(std::memory_order_relaxed) && left < MostBytes / 2) {
        const std::lock_guard lock(m_mutex);
        m_roomWanted = false;
        m_wake.notify_all();
    }
    return listing;
}

void SiblingListings::clear()
{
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

// Under the lock, from the walk.
void SiblingListings::drop(Job &job)
{
    job.dropped = true;
    for (size_t i = 0; i < job.count; ++i) {
        if (job.slots[i].state.load(std::memory_order_acquire) == Ready)
            m_readyBytes -= std::exchange(job.slots[i].listing, {}).entries.size();
    }
}

// Under the lock: the slot to list next, of the innermost folder that has one left ahead of the
// walk, the last one first.
bool SiblingListings::pick(std::shared_ptr<Job> &job, size_t &index)
{
    if (m_readyBytes >= MostBytes) {
        m_roomWanted = true;
        return false;
    }
    for (auto at = m_jobs.rbegin(); at != m_jobs.rend(); ++at) {
        Job &candidate = **at;
        if (candidate.below <= candidate.walked.load(std::memory_order_relaxed))
            continue;
        const size_t i = --candidate.below;
        State state = Free;
        // Unless the walk has just come to it, and so to all before it.
        if (candidate.slots[i].state.compare_exchange_strong(state, Listing,
                                                             std::memory_order_relaxed)) {
            job = *at;
            index = i;
            return true;
        }
        candidate.below = 0;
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
        m_wake.wait(lock, [&] { return m_stopping || pick(job, index); });
        if (m_stopping)
            return;
        lock.unlock();
        list(*job, index, buffer.get());
        lock.lock();
        Slot &slot = job->slots[index];
        if (job->dropped)
            slot.listing = {};
        else
            m_readyBytes += slot.listing.entries.size();
        slot.state.store(Ready, std::memory_order_release);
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
    const ssize_t got = linux_folder::readEntries(opened.fd, buffer, Size);
    if (got > 0 && linux_folder::readEntries(opened.fd, buffer + got, Size - size_t(got)) == 0)
        slot.listing = {static_cast<unsigned long long>(opened.device),
                        static_cast<unsigned long long>(opened.inode),
                        std::string(buffer, size_t(got))};
    ::close(opened.fd);
}

} // namespace platform
