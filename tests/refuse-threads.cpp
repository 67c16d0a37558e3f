// Preloaded into the tool by end-to-end tests: pthread_create fails with EAGAIN, as under a
// limit on tasks, while the file named by KIVO3_REFUSE_THREADS exists. The threads of the
// start-up are made before the test creates the file.

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*start)(void *), void *argument) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const char *flag = std::getenv("KIVO3_REFUSE_THREADS");
    if (flag && ::access(flag, F_OK) == 0)
        return EAGAIN;
    return create(thread, attributes, start, argument);
}
