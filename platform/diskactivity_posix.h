#pragma once

// Whether a walk is being served by a disk rather than by the system's caches: its read-ahead
// runs only then, since with warm caches it would only take processor time from the walk.

namespace platform::disk_activity {

// Told of each folder a walk opens.
void folderOpened();
bool diskBeingRead();

} // namespace platform::disk_activity
