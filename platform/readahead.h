#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class WalkFolder;
struct ListingAhead;

// Lists, on threads of its own, the folders that a walk is about to enter, what the walk needs
// next first, so that a cold disk serves several requests at once instead of one folder at a
// time; while the caches serve the walk, where a folder costs processor time and no waiting, it
// lists the sub-folders of the folder the walk is in on the processor's other cores, beside the
// walk (SiblingListings). The walk still goes to every folder itself, in its own order, and takes a
// listing read ahead in place of its own only for the very folder it finds there, so what the walk
// enters and finds is unchanged. It crosses no boundary the walk would not (no link, no other
// device, no folder never to open), stays a bounded number of folders ahead, and stops with the
// walk.
class ReadAhead
{
public:
    enum class Mode {
        Off,
        // Ahead of the walk while the disk, not its caches, serves it; while the caches serve
        // it, on the processor's other cores, beside the walk.
        WhenDiskIsRead,
        Always,
        // Always, and in the disk's order from the start, as on a disk that serves one read at
        // a time; otherwise chosen by how the disk answers.
        AlwaysInDiskOrder,
        OnOtherCores, // always beside the walk, never ahead of it
    };

    explicit ReadAhead(Mode mode = Mode::WhenDiskIsRead);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // A walk of a drive starts at this open folder, with this native path ending with "/";
    // `enters` is the walk's own rule on whether it would enter a folder, given its native path
    // ending with "/" (an automount point, a path too long to open): nothing else is read.
    void begin(const WalkFolder &root, const std::string &rootPath,
               std::function<bool(const std::string &path)> enters);
    // The walk has opened this folder at this native path: its sub-folders come next. `order`
    // places it in the walk: its index among the sub-folders the walk enters, at each level
    // below the root, as orderKey() writes them, so that text order is the walk's order.
    void announce(const WalkFolder &folder, const std::string &path, const std::string &order);
    // Appends a folder's index among its parent's sub-folders to its parent's order.
    static void orderKey(std::string &order, unsigned index);
    // The index that orderKey() appended last to an order; its parent's order is the rest.
    static constexpr size_t OrderKeyBytes = 4;
    static unsigned lastIndex(const std::string &order);
    // The listing read ahead of the folder of that order, which the walk is about to open, if
    // there is one; empty otherwise. What comes before it in the walk is dropped.
    ListingAhead take(const std::string &order);
    // The walk of the drive is over: what is pending is dropped.
    void end();
    // Stops for good, from any thread; the reads under way end at their next step.
    void stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
