// Loaded with LD_PRELOAD into a test's child process: every new thread is refused, as under a
// thread limit (cgroup pids.max, systemd TasksMax) or without memory for a stack.

#include <cerrno>

// Declared here rather than through <pthread.h>, whose declaration this one replaces.
extern "C" int pthread_create(void *, const void *, void *(*)(void *), void *)
{
    return EAGAIN;
}
