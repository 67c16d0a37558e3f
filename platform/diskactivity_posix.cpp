#include "diskactivity_posix.h"

#include <atomic>
#include <sys/resource.h>

namespace platform::disk_activity {

namespace {

constexpr unsigned FoldersBetweenLooks = 64;
// 512-byte blocks read over those folders. A cold ext4 disk gives 512 or more: a 4 KiB block
// for each folder's listing, and the system's own read-ahead of inode tables. With warm
// caches, what a reclaim daemon let go still comes in bursts of up to a few hundred blocks at
// one look: they must not start the read-ahead, which on warm caches costs the walk more than
// it saves.
constexpr long BlocksOfAColdDisk = 384;
// Fewer, and the caches serve the walk. Between the two, the disk goes on being read: where
// small folders lie side by side, the system reads several of them in one go, and some looks
// at a cold disk see only a few hundred blocks.
constexpr long BlocksOfAWarmDisk = 64;

std::atomic<unsigned> folders = 0;
std::atomic<long> blocksRead = -1; // none seen yet
std::atomic<bool> coldLook = false; // the last look saw the blocks of a cold disk
std::atomic<bool> beingRead = false;

} // namespace

void folderListed()
{
    // The blocks that the process has read from disks, every few dozen folders: a clock would
    // be fooled by a walk that merely waits for a processor, or for a slow disk.
    if (folders.fetch_add(1, std::memory_order_relaxed) % FoldersBetweenLooks
        != FoldersBetweenLooks - 1)
        return;
    // The first look only counts: the process's own start may have read from the disk.
    rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return;
    const long before = blocksRead.exchange(usage.ru_inblock, std::memory_order_relaxed);
    if (before < 0)
        return;
    const long blocks = usage.ru_inblock - before;
    // Two looks in a row to start: a burst of what a reclaim daemon let go seldom lasts that
    // long, a cold disk always does.
    const bool cold = blocks >= BlocksOfAColdDisk;
    if (coldLook.exchange(cold, std::memory_order_relaxed) && cold)
        beingRead.store(true, std::memory_order_relaxed);
    else if (blocks < BlocksOfAWarmDisk)
        beingRead.store(false, std::memory_order_relaxed);
}

bool diskBeingRead()
{
    return beingRead.load(std::memory_order_relaxed);
}

} // namespace platform::disk_activity
