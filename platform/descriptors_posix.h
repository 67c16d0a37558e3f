#pragma once

namespace platform {

// A walk keeps one descriptor a level, and paths bound its depth to PATH_MAX / 2 levels: the
// soft limit on open descriptors of many desktops (1024) would run out first, for the whole
// process. Raises it, once, as far as the hard limit lets it.
void allowDeepWalks();

} // namespace platform
