#include "diskactivity_posix.h"

#include <atomic>
#include <sys/resource.h>
#include <time.h>

namespace platform::disk_activity {

namespace {

constexpr unsigned FoldersBetweenLooks = 64;
// 512-byte blocks read over those folders. A cold ext4 disk gives 512 or more: a 4 KiB block
// for each folder's listing, and the system's own read-ahead of inode tables. With warm
// caches, what a reclaim daemon let go still comes in bursts of up to a few hundred blocks at
// one look: they must not start the read-ahead, which on warm caches costs the walk more than
// it saves.
constexpr long BlocksOfAColdDisk = 384;
constexpr long long ReadLately = 200'000'000; // nanoseconds

std::atomic<long> blocksRead = -1; // none seen yet
std::atomic<long long> lastRead = -ReadLately;

long long now()
{
    timespec time {};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

} // namespace

void folderOpened()
{
    // The blocks that the process has read from disks, every few dozen folders: the clock would
    // be fooled by a walk that merely waits for a processor.
    thread_local unsigned folders = 0;
    if (++folders % FoldersBetweenLooks != 0)
        return;
    // The first look only counts: the process's own start may have read from the disk.
    rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return;
    const long before = blocksRead.exchange(usage.ru_inblock, std::memory_order_relaxed);
    if (before >= 0 && usage.ru_inblock - before >= BlocksOfAColdDisk)
        lastRead.store(now(), std::memory_order_relaxed);
}

bool diskBeingRead()
{
    return now() - lastRead.load(std::memory_order_relaxed) < ReadLately;
}

} // namespace platform::disk_activity
