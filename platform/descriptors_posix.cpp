/*
 * Raises the process's soft descriptor limit through a static's initialiser, which runs once even
 * when several threads call; a failure is not retried.
 */
#include "descriptors_posix.h"

#include <algorithm>
#include <climits>
#include <sys/resource.h>

namespace platform {

void allowDeepWalks()
{
    static const bool raised = [] {
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= DescriptorsForDeepWalks)
            return false;
        limit.rlim_cur = std::min(DescriptorsForDeepWalks, limit.rlim_max);
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }();
    (void)raised;
}

} // namespace platform
