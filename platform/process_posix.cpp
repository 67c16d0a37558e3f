#include "process.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

void endWithStarter()
{
    // Async-signal-safe calls only: this runs between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void endProcess(qint64 id)
{
    if (id > 0)
        ::kill(pid_t(id), SIGKILL);
}

} // namespace platform
