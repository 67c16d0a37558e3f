// Preloaded into the tool by tests (LD_PRELOAD) to make the system do, at one exact moment, what
// it otherwise does only by chance. Each behaviour is asked for by an environment variable:
//   KIVO3_SHIM_WRITE_ON_FSYNC=PATH        a configuration appears at PATH when a file of its
//                                         folder is flushed
//   KIVO3_SHIM_WRITE_BEFORE_EXCHANGE=PATH the same, just before two names are swapped
//   KIVO3_SHIM_NO_RENAME_FLAGS=1          renameat2 knows no flag, as on some file systems
//   KIVO3_SHIM_FAIL_FOLDER_FSYNC=1        flushing a folder fails with EIO
//   KIVO3_SHIM_FSYNC_LOG=FILE             each folder flushed is written to FILE, one a line
//   KIVO3_SHIM_HANG_READ=PATH             a read of the file at PATH never returns, as on a disk
//                                         that stopped answering
//   KIVO3_SHIM_REFUSE_THREADS=PATH        while PATH exists, no thread can be created (EAGAIN), as
//                                         under a limit on tasks or without memory for a stack

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char Written[] = "[Paramètres]\nDimensions=4\n";

// Writes the configuration whole under a name of its own, then gives it the path: whoever looks
// at the path sees the old entry or the whole new file.
void writeConfiguration(const char *path)
{
    const std::string temporary = std::string(path) + ".shim";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, Written, sizeof Written - 1) != ssize_t(sizeof Written - 1)
        || ::close(fd) != 0 || ::rename(temporary.c_str(), path) != 0)
        std::abort();
}

// The path a descriptor was opened with.
std::string pathOf(int fd)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), path, sizeof path);
    return size > 0 ? std::string(path, size_t(size)) : std::string();
}

std::string folderOf(const std::string &path)
{
    return path.substr(0, path.rfind('/') + 1);
}

// The variable's value, once: the first call that sees it takes it.
const char *once(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return nullptr;
    static std::string kept;
    kept = value;
    ::unsetenv(name);
    return kept.c_str();
}

} // namespace

extern "C" int fsync(int fd)
{
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (folder) {
        if (const char *log = std::getenv("KIVO3_SHIM_FSYNC_LOG")) {
            if (FILE *out = std::fopen(log, "a")) {
                std::fprintf(out, "%s\n", pathOf(fd).c_str());
                std::fclose(out);
            }
        }
        if (std::getenv("KIVO3_SHIM_FAIL_FOLDER_FSYNC")) {
            errno = EIO;
            return -1;
        }
    } else if (S_ISREG(st.st_mode)) {
        // Only the copy's own file: other files the process may flush (caches) are not its.
        const char *path = std::getenv("KIVO3_SHIM_WRITE_ON_FSYNC");
        if (path && folderOf(pathOf(fd)) == folderOf(path))
            writeConfiguration(once("KIVO3_SHIM_WRITE_ON_FSYNC"));
    }
    return real(fd);
}

extern "C" ssize_t read(int fd, void *buffer, size_t size)
{
    static auto real =
            reinterpret_cast<ssize_t (*)(int, void *, size_t)>(::dlsym(RTLD_NEXT, "read"));
    const char *path = std::getenv("KIVO3_SHIM_HANG_READ");
    if (path && pathOf(fd) == path) {
        for (;;)
            ::pause();
    }
    return real(fd, buffer, size);
}

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*start)(void *), void *argument) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const char *flag = std::getenv("KIVO3_SHIM_REFUSE_THREADS");
    if (flag && ::access(flag, F_OK) == 0)
        return EAGAIN;
    return real(thread, attributes, start, argument);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned int flags)
{
    static auto real = reinterpret_cast<int (*)(int, const char *, int, const char *, unsigned)>(
            ::dlsym(RTLD_NEXT, "renameat2"));
    if (flags != 0 && std::getenv("KIVO3_SHIM_NO_RENAME_FLAGS")) {
        errno = EINVAL;
        return -1;
    }
    if (flags & RENAME_EXCHANGE) {
        if (const char *path = once("KIVO3_SHIM_WRITE_BEFORE_EXCHANGE"))
            writeConfiguration(path);
    }
    return real(fromFolder, from, toFolder, to, flags);
}
