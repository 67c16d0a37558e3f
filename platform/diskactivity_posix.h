#pragma once

// Whether a walk is being served by a disk rather than by the system's caches: its read-ahead
// runs only then, since with warm caches it would only take processor time from the walk.

namespace platform::disk_activity {

// Told of each folder that a walk lists itself, not of one whose listing read ahead it takes:
// the blocks that its read-ahead reads meanwhile are counted all the same, and a walk that
// goes through listings read ahead has no reason to stop it.
void folderListed();
bool diskBeingRead();

} // namespace platform::disk_activity
