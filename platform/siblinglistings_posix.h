#pragma once

// While the caches serve a walk, its folders cost processor time, not waiting: the other cores
// list the sub-folders of the folder the walk is in, from the last one back, while the walk
// lists them itself from the first one on. Where the two meet depends only on their pace, so
// neither waits for the other but for the one folder listed when the walk reaches it, and no
// folder is listed twice but that one, when the wait would be long. Only the folder the walk is
// in is shared: when the walk goes down into one of its sub-folders, what was listed ahead of it
// is dropped and listed again once the walk is back, so that a listing waits for the walk no
// longer than its way through the sub-folders of one folder, as a read ahead of the disk does.

#include "folder_posix.h"
#include "walkfolder.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class SiblingListings
{
public:
    // On that many threads; none lists nothing.
    explicit SiblingListings(unsigned threads);
    ~SiblingListings();
    SiblingListings(const SiblingListings &) = delete;
    SiblingListings &operator=(const SiblingListings &) = delete;

    // The threads worth having: one for each core the process may run on but the walk's, few.
    static unsigned otherCores();

    // From the walk: it is in the open folder `parent`, of that order in the walk, and will enter
    // these of its sub-folders, in this order (their index in it is their order below it).
    // Listings made for the folders around it are made again when the walk is back.
    void share(const linux_folder::Folder &parent, const std::string &order,
               std::vector<std::string> names);
    // From the walk, for every folder it enters, in its order: that folder's listing, when it was
    // read whole by another core; empty otherwise, and the walk reads it.
    ListingAhead take(const std::string &order);
    // From the walk: what was shared is dropped, as at the end of a drive.
    void clear();
    // From any thread: the threads end after the listing under way.
    void stop();

private:
    struct Slot;
    struct Job;

    bool pick(std::shared_ptr<Job> &job, size_t &index, unsigned &round);
    void work();
    void list(Job &job, size_t index, char *buffer);
    bool startThreads();
    void restart(Job &job);
    void drop(Job &job);

    const unsigned m_wanted; // threads
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Folders the walk is in, outermost first, each with the sub-folders it shares. Changed only
    // by the walk, under the lock; read by the other threads under the lock.
    std::vector<std::shared_ptr<Job>> m_jobs;
    std::atomic<size_t> m_readyBytes = 0; // of listings not taken yet; added to under the lock
    std::atomic<bool> m_roomWanted = false;
    // The walk is below the innermost folder shared, which the other cores then leave alone.
    std::atomic<bool> m_walkDeeper = false;
    std::atomic<bool> m_stopping = false;
    bool m_threadsRefused = false;
    std::vector<std::thread> m_threads;
};

} // namespace platform
