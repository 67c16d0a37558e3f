#pragma once

namespace search {
class DriveSource;
} // namespace search

// The tool as a user starts it: its windows, their start-up checks and the message loop, walking
// the given drives. Shared by the executable and the test build that walks planted drives.
int lancer(char **argv, search::DriveSource &lecteurs);
