#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class WalkFolder;

// Lists, on threads of its own, the folders that a walk is about to enter, so that a cold disk
// serves several requests at once instead of one folder at a time. It only fills the system's
// caches: the walk still opens and lists every folder itself, in its own order, so what the walk
// enters and finds is unchanged. It crosses no boundary the walk would not (no link, no other
// device, no folder never to open), stays a bounded number of folders ahead, and stops with
// the walk.
class ReadAhead
{
public:
    enum class Mode {
        Off,
        WhenDiskIsRead, // only while the disk, not its caches, serves the walk
        Always,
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
    // The walk has opened this folder at this native path: its sub-folders come next.
    void announce(const WalkFolder &folder, const std::string &path);
    // The walk of the drive is over: what is pending is dropped.
    void end();
    // Stops for good, from any thread; the reads under way end at their next step.
    void stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
