#pragma once

#include <climits>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

// A walk keeps one descriptor a level, and paths bound its depth to PATH_MAX / 2 levels: the
// soft limit on open descriptors of many desktops (1024) would run out first, for the whole
// process. Raises it, once, to this as far as the hard limit lets it.
constexpr rlim_t DescriptorsForDeepWalks = PATH_MAX / 2 + 1024;
void allowDeepWalks();

} // namespace platform

namespace platform {

// Closes a descriptor on every way out of a scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace platform
