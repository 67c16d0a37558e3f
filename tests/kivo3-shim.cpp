// Preloaded into the tool by tests (LD_PRELOAD) to make the system do, at one exact moment, what
// it otherwise does only by chance. Each behaviour is asked for by an environment variable:
//   KIVO3_SHIM_WRITE_ON_FSYNC=PATH        a configuration appears at PATH when a file of its
//                                         folder is flushed
//   KIVO3_SHIM_WRITE_BEFORE_EXCHANGE=PATH the same, just before two names are swapped
//   KIVO3_SHIM_NO_RENAME_FLAGS=1          renameat2 knows no flag, as on some file systems
//   KIVO3_SHIM_FAIL_FOLDER_FSYNC=1        flushing a folder fails with EIO
//   KIVO3_SHIM_READ_ONLY_AFTER=1          and the disk is then remounted read-only: renames,
//                                         links and removals fail with EROFS
//   KIVO3_SHIM_FSYNC_LOG=FILE             each folder flushed is written to FILE, one a line
//   KIVO3_SHIM_HANG_READ=PATH             a read of the file at PATH never returns, as on a disk
//                                         that stopped answering
//   KIVO3_SHIM_SLOW_READ=PATH             a read of the file at PATH takes 300 ms, as on a slow
//   disk KIVO3_SHIM_REFUSE_THREADS=PATH        while PATH exists, no thread can be created
//   (EAGAIN), as
//                                         under a limit on tasks or without memory for a stack
//   KIVO3_SHIM_NO_OPENAT2=1               openat2 is missing (ENOSYS), as before Linux 5.6 or in
//                                         sandboxes that forbid it
//   KIVO3_SHIM_CRASH_AT=N                 the Nth file-system call of the thread that armed the
//                                         count (kivo3_shim_arm) does, before it runs, what
//   KIVO3_SHIM_CRASH_HOW=HOW              HOW says: "kill" (SIGKILL), "close" (SIGUSR1 to the
//                                         process, the call never returns), "write" (another
//                                         program puts a configuration at
//   KIVO3_SHIM_CRASH_TARGET=PATH          PATH, replacing what is there, and the call goes on),
//                                         "write-kill" (both), "clean" (another copy's cleaning
//                                         removes from PATH's folder every temporary file of
//                                         ours whose lock it can take); then touches
//   KIVO3_SHIM_CRASH_MARK=PATH            PATH, so that a test knows the point was reached
//   KIVO3_SHIM_CALL_LOG=FILE              each counted call is written to FILE: "N name [path]"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <type_traits>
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

// What another copy's cleaning of the folder does to the temporary files it finds unlocked.
void removeUnlocked(const char *path)
{
    const std::string folder = folderOf(path);
    DIR *dir = ::opendir(folder.c_str());
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        // The copy's own name ends with "-" and six letters; its second name does not.
        if (name.rfind(".kivo3-import-", 0) != 0 || name.size() < 8 || name[name.size() - 7] != '-')
            continue;
        const int fd =
                ::open((folder + name).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink((folder + name).c_str());
        if (fd >= 0)
            ::close(fd);
    }
    if (dir)
        ::closedir(dir);
}

// Set once a folder's flush has failed where the disk then turns read-only.
bool readOnly = false;

// Whether a call that changes a folder is refused by a read-only disk.
bool refused(const char *call)
{
    if (!readOnly)
        return false;
    for (const char *changing : {"renameat", "renameat2", "linkat", "unlinkat", "unlink"}) {
        if (std::strcmp(call, changing) == 0) {
            errno = EROFS;
            return true;
        }
    }
    return false;
}

// The count of file-system calls, in the one thread that armed it.
thread_local bool armed = false;
long calls = 0;

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Called first by every wrapped file-system call: at the chosen one, the crash happens before the
// call does.
void point(const char *call, const char *path = nullptr)
{
    if (!armed)
        return;
    ++calls;
    if (const char *log = std::getenv("KIVO3_SHIM_CALL_LOG")) {
        armed = false;
        if (FILE *out = std::fopen(log, "a")) {
            std::fprintf(out, "%ld %s %s\n", calls, call, path ? path : "");
            std::fclose(out);
        }
        armed = true;
    }
    const char *at = std::getenv("KIVO3_SHIM_CRASH_AT");
    if (!at || std::atol(at) != calls)
        return;
    armed = false; // what the other program and the marker do is not counted
    const std::string how =
            std::getenv("KIVO3_SHIM_CRASH_HOW") ? std::getenv("KIVO3_SHIM_CRASH_HOW") : "";
    if (how.rfind("write", 0) == 0)
        writeConfiguration(std::getenv("KIVO3_SHIM_CRASH_TARGET"));
    if (how == "clean")
        removeUnlocked(std::getenv("KIVO3_SHIM_CRASH_TARGET"));
    if (const char *mark = std::getenv("KIVO3_SHIM_CRASH_MARK"))
        ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (how == "kill" || how == "write-kill")
        ::raise(SIGKILL);
    if (how == "close") {
        ::kill(::getpid(), SIGUSR1);
        for (;;)
            ::pause();
    }
    armed = true;
}

} // namespace

extern "C" void kivo3_shim_arm(bool on)
{
    armed = on;
}

extern "C" long kivo3_shim_calls()
{
    return calls;
}

// The calls a copy makes, each a point where it may be ended.
#define KIVO3_COUNTED(result, name, parameters, arguments)                                         \
    extern "C" result name parameters                                                              \
    {                                                                                              \
        static const auto real = next<result(*) parameters>(#name);                                \
        point(#name);                                                                              \
        return real arguments;                                                                     \
    }
// The mode of an opening is there only when a file may be made.
#define KIVO3_COUNTED_OPEN(name, parameters, arguments)                                            \
    extern "C" int name(parameters, int flags, ...)                                                \
    {                                                                                              \
        static const auto real = next<int (*)(parameters, int, ...)>(#name);                       \
        point(#name, path);                                                                        \
        mode_t mode = 0;                                                                           \
        if (flags & (O_CREAT | O_TMPFILE)) {                                                       \
            va_list rest;                                                                          \
            va_start(rest, flags);                                                                 \
            mode = va_arg(rest, mode_t);                                                           \
            va_end(rest);                                                                          \
        }                                                                                          \
        return real(arguments, flags, mode);                                                       \
    }
#define KIVO3_COMMA ,
KIVO3_COUNTED_OPEN(openat, int folder KIVO3_COMMA const char *path, folder KIVO3_COMMA path)
KIVO3_COUNTED_OPEN(openat64, int folder KIVO3_COMMA const char *path, folder KIVO3_COMMA path)
KIVO3_COUNTED_OPEN(open, const char *path, path)
KIVO3_COUNTED_OPEN(open64, const char *path, path)
#undef KIVO3_COMMA
#undef KIVO3_COUNTED_OPEN
KIVO3_COUNTED(int, close, (int fd), (fd))
KIVO3_COUNTED(int, fstat, (int fd, struct stat *st), (fd, st))
KIVO3_COUNTED(int, fstat64, (int fd, struct stat64 *st), (fd, st))
KIVO3_COUNTED(int, stat, (const char *path, struct stat *st), (path, st))
KIVO3_COUNTED(int, stat64, (const char *path, struct stat64 *st), (path, st))
KIVO3_COUNTED(int, lstat, (const char *path, struct stat *st), (path, st))
KIVO3_COUNTED(int, lstat64, (const char *path, struct stat64 *st), (path, st))
KIVO3_COUNTED(int, fstatat, (int folder, const char *path, struct stat *st, int flags),
              (folder, path, st, flags))
KIVO3_COUNTED(int, fstatat64, (int folder, const char *path, struct stat64 *st, int flags),
              (folder, path, st, flags))
KIVO3_COUNTED(int, fstatfs, (int fd, struct statfs *st), (fd, st))
KIVO3_COUNTED(int, fstatfs64, (int fd, struct statfs64 *st), (fd, st))
KIVO3_COUNTED(int, flock, (int fd, int operation), (fd, operation))
KIVO3_COUNTED(int, fchmod, (int fd, mode_t mode), (fd, mode))
KIVO3_COUNTED(int, futimens, (int fd, const struct timespec *times), (fd, times))
KIVO3_COUNTED(ssize_t, write, (int fd, const void *data, size_t size), (fd, data, size))
KIVO3_COUNTED(int, renameat, (int fromFolder, const char *from, int toFolder, const char *to),
              (fromFolder, from, toFolder, to))
KIVO3_COUNTED(int, linkat,
              (int fromFolder, const char *from, int toFolder, const char *to, int flags),
              (fromFolder, from, toFolder, to, flags))
KIVO3_COUNTED(int, unlinkat, (int folder, const char *path, int flags), (folder, path, flags))
KIVO3_COUNTED(int, unlink, (const char *path), (path))
KIVO3_COUNTED(DIR *, fdopendir, (int fd), (fd))
KIVO3_COUNTED(struct dirent *, readdir, (DIR * folder), (folder))
KIVO3_COUNTED(struct dirent64 *, readdir64, (DIR * folder), (folder))
KIVO3_COUNTED(int, closedir, (DIR * folder), (folder))
#undef KIVO3_COUNTED

extern "C" int fsync(int fd)
{
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    point("fsync");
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
            readOnly = std::getenv("KIVO3_SHIM_READ_ONLY_AFTER") != nullptr;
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
    point("read");
    const char *path = std::getenv("KIVO3_SHIM_HANG_READ");
    if (path && pathOf(fd) == path) {
        for (;;)
            ::pause();
    }
    const char *slow = std::getenv("KIVO3_SHIM_SLOW_READ");
    if (slow && pathOf(fd) == slow)
        ::usleep(300 * 1000);
    return real(fd, buffer, size);
}

extern "C" long syscall(long number, ...)
{
    static const auto real = next<long (*)(long, ...)>("syscall");
    va_list rest;
    va_start(rest, number);
    long arguments[6];
    for (long &argument : arguments)
        argument = va_arg(rest, long);
    va_end(rest);
    if (number == SYS_openat2 && std::getenv("KIVO3_SHIM_NO_OPENAT2")) {
        errno = ENOSYS;
        return -1;
    }
    return real(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                arguments[5]);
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
    point("renameat2", from);
    if (refused("renameat2"))
        return -1;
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
