// The I/O fault shim: preloaded (LD_PRELOAD) into a program, it lets the program's calls through
// to the C library until the Nth call of the kinds a test names, on a path below a folder, and
// there fails it with an error (or kills the process, or holds it), as a failing or full disk, a
// crash or a slow disk would. The plan comes from the environment (IoFaultState.h); without one
// the shim passes everything through. Only calls made through the dynamic symbols count: the C
// library's own stdio writes reach the kernel without them.
#include "tests/support/IoFaults/IoFaultState.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace
{
using TestSupport::IoFaults::State;

// Each kind is one bit, so a plan holds a set of them in one unsigned while a judged call passes a
// single bit. kAny covers exactly these eight bits; a ninth kind would need it widened.
enum Kind : unsigned
{
    kWrite = 1u << 0,
    kSync = 1u << 1,
    kRename = 1u << 2,
    kOpen = 1u << 3,
    kClose = 1u << 4,
    kTruncate = 1u << 5,
    kUnlink = 1u << 6,
    kMkdir = 1u << 7,
    kAny = 0xffu,
};

// Only Fail can strike more than once (see Judge); Kill and Hold act on the Nth call alone.
enum class Action
{
    Fail,
    Kill,
    Hold,
};

// Filled once by ReadPlan and only read afterwards, so no lock guards it. The defaults are what
// holds when a variable is unset: the error is EIO, and the plan stays inactive until every check
// in ReadPlan has passed.
struct Plan
{
    bool Active = false;
    unsigned Kinds = 0;
    unsigned AlsoKinds = 0;
    uint64_t Nth = 0;
    Action What = Action::Fail;
    int Error = EIO;
    bool Sticky = false;
    bool Partial = false;
    // Absolute and free of links where the folder exists, since Below compares it byte by byte
    // with resolved paths.
    char Under[PATH_MAX] = {};
    size_t UnderLength = 0;
    char HeldFile[PATH_MAX] = {};
    // Mapped from the state file and kept mapped for the life of the process; null while the plan
    // is inactive.
    State* Shared = nullptr;
};

// Both variables have constant initialisers, so they are ready even for a call that another
// library makes before constructors have run.
Plan plan;
pthread_once_t planOnce = PTHREAD_ONCE_INIT;

// RTLD_NEXT searches the libraries after this one, so the lookup finds the definition the wrapper
// hides and not the wrapper itself.
template <typename Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Declares `real` as a function-local static, looked up on first use and typed from the function's
// own declaration. A scope can hold only one `real`, which is why ReadPlan and Judge spell out
// `realClose`.
#define REAL(name) static const auto real = Real<decltype(&::name)>(#name)

// Turns a comma-separated list into a mask: "write,sync" gives 1 | 2 = 3. Unknown names add no
// bits, and a null list gives 0, which is how an unset kAlsoVariable comes out as no extra kinds.
unsigned KindsOf(const char* list)
{
    static const struct
    {
        const char* Name;
        unsigned Bits;
    } kinds[] = {{"write", kWrite},       {"sync", kSync},     {"rename", kRename}, {"open", kOpen}, {"close", kClose},
                 {"truncate", kTruncate}, {"unlink", kUnlink}, {"mkdir", kMkdir},   {"any", kAny}};
    unsigned bits = 0;
    for (const char* at = list; at && *at;)
    {
        // Without a further comma this points at the terminating null, so the last name needs no
        // case of its own.
        const char* end = strchrnul(at, ',');
        for (const auto& kind : kinds)
            if (strlen(kind.Name) == static_cast<size_t>(end - at) && strncmp(kind.Name, at, end - at) == 0)
                bits |= kind.Bits;
        // Steps over a comma, but stays on the terminator so that the loop ends there.
        at = *end ? end + 1 : end;
    }
    return bits;
}

int ErrorOf(const char* text)
{
    static const struct
    {
        const char* Name;
        int Error;
    } errors[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EDQUOT", EDQUOT}, {"EACCES", EACCES}};
    for (const auto& error : errors)
        if (strcmp(error.Name, text) == 0)
            return error.Error;
    // Text that is neither a listed name nor a positive number falls back to EIO, so a failing
    // call never reports errno 0.
    const int number = atoi(text);
    return number > 0 ? number : EIO;
}

bool Flag(const char* variable)
{
    const char* value = getenv(variable);
    return value && strcmp(value, "1") == 0;
}

// Runs inside pthread_once. It must not reach this library's own open or close, because those call
// Active and would wait on the same pthread_once that is still running.
void ReadPlan()
{
    namespace F = TestSupport::IoFaults;
    const char* kinds = getenv(F::kCallVariable);
    const char* nth = getenv(F::kNthVariable);
    const char* under = getenv(F::kUnderVariable);
    const char* state = getenv(F::kStateVariable);
    // The four variables are required together; lacking one, the plan stays inactive and calls
    // pass through.
    if (!kinds || !nth || !under || !state)
        return;
    plan.Kinds = KindsOf(kinds);
    plan.AlsoKinds = KindsOf(getenv(F::kAlsoVariable));
    // Text without a leading number becomes 0, which the last check of this function refuses.
    plan.Nth = strtoull(nth, nullptr, 10);
    if (const char* error = getenv(F::kErrnoVariable))
        plan.Error = ErrorOf(error);
    if (const char* action = getenv(F::kActionVariable))
        plan.What = strcmp(action, "kill") == 0   ? Action::Kill
                    : strcmp(action, "hold") == 0 ? Action::Hold
                                                  : Action::Fail;
    plan.Sticky = Flag(F::kStickyVariable);
    plan.Partial = Flag(F::kPartialVariable);
    // Descriptor paths from /proc are already resolved, so the folder has to be resolved too or a
    // link in its path would keep the two from matching. A folder that cannot be resolved is kept
    // as it was spelled.
    if (!realpath(under, plan.Under))
        snprintf(plan.Under, sizeof plan.Under, "%s", under);
    plan.UnderLength = strlen(plan.Under);
    // Trailing slashes go, because Below expects the separator right after the prefix: "/t/data/"
    // becomes "/t/data". A lone "/" stays.
    while (plan.UnderLength > 1 && plan.Under[plan.UnderLength - 1] == '/')
        plan.Under[--plan.UnderLength] = '\0';
    snprintf(plan.HeldFile, sizeof plan.HeldFile, "%s.held", state);

    // The C library's function directly, for the reason given above.
    REAL(open);
    const int file = real(state, O_RDWR | O_CLOEXEC, 0);
    if (file < 0)
        return;
    // MAP_SHARED lets the counts reach the other processes and the test. The mapping outlives the
    // descriptor, which is closed at once so that the program does not carry it.
    void* shared = mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    static const auto realClose = Real<decltype(&::close)>("close");
    realClose(file);
    if (shared == MAP_FAILED)
        return;
    plan.Shared = static_cast<State*>(shared);
    // Set last, after the mapping is in place, so that Judge can use Shared without a null check.
    plan.Active = plan.Shared->Magic == TestSupport::IoFaults::kStateMagic && plan.Kinds != 0 && plan.Nth > 0;
}

// Threads that arrive while the plan is being read wait here until it is complete.
bool Active()
{
    pthread_once(&planOnce, ReadPlan);
    return plan.Active;
}

// The character after the prefix decides: under "/t/data", both "/t/data" and "/t/data/a" match,
// while "/t/database" does not. With the root as the folder the slash is the prefix itself, so the
// next character is already part of a name.
bool Below(const char* path)
{
    return strncmp(path, plan.Under, plan.UnderLength) == 0 &&
           (path[plan.UnderLength] == '\0' || path[plan.UnderLength] == '/' || plan.UnderLength == 1);
}

// The file a descriptor is open on.
bool PathOfDescriptor(int fd, char* path)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so one byte is held back for it. A pipe or socket yields text
    // such as "pipe:[7]", which is no path below a folder.
    const ssize_t length = readlink(link, path, PATH_MAX - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return true;
}

// "first/second" into `out` (PATH_MAX bytes): false when it does not fit.
bool Join(char* out, const char* first, const char* second)
{
    // snprintf returns the length the whole text needs, so a result of PATH_MAX or more means it
    // was cut.
    const int length = snprintf(out, PATH_MAX, "%s/%s", first, second);
    return length > 0 && length < PATH_MAX;
}

// A path as seen from `folder` (a descriptor, or AT_FDCWD), made absolute, with the links of the
// folders on its way resolved where they exist.
bool AbsolutePath(int folder, const char* path, char* absolute)
{
    char joined[PATH_MAX];
    if (path[0] == '/')
        snprintf(joined, sizeof joined, "%s", path);
    else
    {
        char base[PATH_MAX];
        if (folder == AT_FDCWD ? !getcwd(base, sizeof base) : !PathOfDescriptor(folder, base))
            return false;
        if (!Join(joined, base, path))
            return false;
    }
    // Only the parent is resolved. The last name may not exist yet when a file is being created,
    // and rename and unlink act on a link itself, not on what it points to.
    char* slash = strrchr(joined, '/');
    char parent[PATH_MAX];
    *slash = '\0';
    // For "/a" the cut leaves an empty string, so "/" is resolved in its place. A parent of "/" is
    // then joined as "", giving "/a" and not "//a".
    if (realpath(joined[0] ? joined : "/", parent))
        return Join(absolute, strcmp(parent, "/") == 0 ? "" : parent, slash + 1);
    *slash = '/';
    // The parent does not resolve, so the path is judged by its spelling.
    snprintf(absolute, PATH_MAX, "%s", joined);
    return true;
}

enum class Verdict
{
    Pass,
    Fail,
    Partial,
};

// Counts a call of `kind` on `path` and says what becomes of it (killing or holding the process
// here when the plan says so).
Verdict Judge(Kind kind, const char* function, const char* path)
{
    if (!Below(path))
        return Verdict::Pass;
    State& shared = *plan.Shared;
    // Comes before the counting: once the fault has struck, these kinds fail without raising
    // Calls, even a kind that is also in Kinds.
    if ((plan.AlsoKinds & kind) && shared.Struck.load() != 0)
        return Verdict::Fail;
    if (!(plan.Kinds & kind))
        return Verdict::Pass;
    // fetch_add returns the old value, so adding 1 numbers calls from 1. Being atomic on shared
    // memory, it gives each number to one call across all threads and processes, and a single call
    // is the Nth.
    const uint64_t call = shared.Calls.fetch_add(1) + 1;
    // With Nth 3, calls 1 and 2 pass and call 3 strikes; call 4 strikes only if the plan is sticky
    // and its action is Fail.
    if (call < plan.Nth || (call > plan.Nth && !(plan.Sticky && plan.What == Action::Fail)))
        return Verdict::Pass;
    // Only the strike that finds 0 records its details, so later sticky strikes do not overwrite
    // the first. Longer names and paths are cut to the fields' sizes.
    if (shared.Struck.fetch_add(1) == 0)
    {
        shared.StruckPid = getpid();
        snprintf(shared.StruckCall, sizeof shared.StruckCall, "%s", function);
        snprintf(shared.StruckPath, sizeof shared.StruckPath, "%s", path);
    }
    switch (plan.What)
    {
    case Action::Kill:
        // SIGKILL can be neither caught nor blocked, so no handler or exit code runs and buffered
        // stdio output is lost, as in a crash.
        kill(getpid(), SIGKILL);
        return Verdict::Pass;
    case Action::Hold:
    {
        // Past the wrappers again, so that making the marker file is not judged as a call of the
        // program.
        REAL(open);
        static const auto realClose = Real<decltype(&::close)>("close");
        const int held = real(plan.HeldFile, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (held >= 0)
            realClose(held);
        // 12000 waits of 5 ms make the minute's limit. If the marker could not be made, access
        // fails at once and the call goes on without waiting.
        for (int waited = 0; waited < 12000 && access(plan.HeldFile, F_OK) == 0; ++waited)
        {
            const timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
        return Verdict::Pass;
    }
    case Action::Fail:
        break;
    }
    // Only the Nth write itself is cut short; sticky strikes after it fail outright.
    return plan.Partial && kind == kWrite && call == plan.Nth ? Verdict::Partial : Verdict::Fail;
}

Verdict JudgeDescriptor(Kind kind, const char* function, int fd)
{
    // Checked first, so that without a plan a call costs no readlink. A descriptor whose path
    // cannot be read passes uncounted, leaving the real call to report its own error.
    if (!Active())
        return Verdict::Pass;
    char path[PATH_MAX];
    return PathOfDescriptor(fd, path) ? Judge(kind, function, path) : Verdict::Pass;
}

Verdict JudgePath(Kind kind, const char* function, int folder, const char* path)
{
    // A null path goes on to the real call uncounted.
    if (!Active() || !path)
        return Verdict::Pass;
    char absolute[PATH_MAX];
    return AbsolutePath(folder, path, absolute) ? Judge(kind, function, absolute) : Verdict::Pass;
}

bool Writes(int flags)
{
    // O_RDONLY has the value 0, so a plain read-only open sets none of these bits. O_TMPFILE must
    // be combined with O_WRONLY or O_RDWR and therefore counts.
    return (flags & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) != 0;
}

template <typename Result>
Result Failed()
{
    // Set as the last step before returning, so nothing the shim did earlier, such as a real
    // close, leaves its own errno behind.
    errno = plan.Error;
    return static_cast<Result>(-1);
}

// A write the plan fails, or cuts short (half its bytes written, that count returned).
template <typename Write>
ssize_t JudgedWrite(const char* function, int fd, size_t count, Write write)
{
    switch (JudgeDescriptor(kWrite, function, fd))
    {
    case Verdict::Pass:
        return write(count);
    case Verdict::Partial:
        // A write of 6 bytes becomes one of 3. Half of a single byte would be 0, which a caller
        // could take for no progress without an error, so that write fails.
        if (count > 1)
            return write(count / 2);
        [[fallthrough]];
    case Verdict::Fail:
        break;
    }
    return Failed<ssize_t>();
}

int OpenMode(int flags, va_list arguments)
{
    // Callers pass a mode only with these flags, and reading one that was not passed is undefined.
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole pattern has to match.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, int) : 0;
}
}

// Unmangled names let the dynamic linker bind the program's calls here ahead of the C library.
// Variants of a call funnel into one wrapper (open into openat, rename into renameat2), so each
// counts once and is recorded under the name of the function that judged it.
extern "C"
{
    ssize_t write(int fd, const void* buffer, size_t count)
    {
        REAL(write);
        return JudgedWrite(__func__, fd, count, [&](size_t n) { return real(fd, buffer, n); });
    }

    ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
    {
        REAL(pwrite);
        return JudgedWrite(__func__, fd, count, [&](size_t n) { return real(fd, buffer, n, offset); });
    }

    ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset)
    {
        REAL(pwrite64);
        return JudgedWrite(__func__, fd, count, [&](size_t n) { return real(fd, buffer, n, offset); });
    }

    ssize_t writev(int fd, const iovec* vectors, int count)
    {
        REAL(writev);
        return JudgeDescriptor(kWrite, __func__, fd) == Verdict::Pass ? real(fd, vectors, count) : Failed<ssize_t>();
    }

    ssize_t pwritev(int fd, const iovec* vectors, int count, off_t offset)
    {
        REAL(pwritev);
        return JudgeDescriptor(kWrite, __func__, fd) == Verdict::Pass ? real(fd, vectors, count, offset)
                                                                      : Failed<ssize_t>();
    }

    int fsync(int fd)
    {
        REAL(fsync);
        return JudgeDescriptor(kSync, __func__, fd) == Verdict::Pass ? real(fd) : Failed<int>();
    }

    int fdatasync(int fd)
    {
        REAL(fdatasync);
        return JudgeDescriptor(kSync, __func__, fd) == Verdict::Pass ? real(fd) : Failed<int>();
    }

    int syncfs(int fd)
    {
        REAL(syncfs);
        return JudgeDescriptor(kSync, __func__, fd) == Verdict::Pass ? real(fd) : Failed<int>();
    }

    // Only the close of a descriptor open for writing counts: that is where a disk reports a
    // write it could not make. A close that fails has closed its descriptor all the same, as the
    // kernel's does.
    int close(int fd)
    {
        REAL(close);
        // The flags and the path must be read before the real close, after which the descriptor
        // names nothing or another thread's new file. For an invalid descriptor fcntl gives -1,
        // and the close passes uncounted.
        const int flags = Active() ? fcntl(fd, F_GETFL) : -1;
        const Verdict verdict =
            flags >= 0 && (flags & O_ACCMODE) != O_RDONLY ? JudgeDescriptor(kClose, __func__, fd) : Verdict::Pass;
        const int closed = real(fd);
        return verdict == Verdict::Pass ? closed : Failed<int>();
    }

    int ftruncate(int fd, off_t length)
    {
        REAL(ftruncate);
        return JudgeDescriptor(kTruncate, __func__, fd) == Verdict::Pass ? real(fd, length) : Failed<int>();
    }

    int ftruncate64(int fd, off64_t length)
    {
        REAL(ftruncate64);
        return JudgeDescriptor(kTruncate, __func__, fd) == Verdict::Pass ? real(fd, length) : Failed<int>();
    }

    int truncate(const char* path, off_t length)
    {
        REAL(truncate);
        return JudgePath(kTruncate, __func__, AT_FDCWD, path) == Verdict::Pass ? real(path, length) : Failed<int>();
    }

    // A rename counts once, on its target when that lies below the folder, else on its source.
    int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
    {
        REAL(renameat2);
        char target[PATH_MAX];
        // A file moved into the folder from outside is judged on its target, one moved out of it
        // on its source. If neither lies below the folder, JudgePath lets the source pass
        // uncounted.
        const bool onTarget = Active() && to && AbsolutePath(toFolder, to, target) && Below(target);
        if (JudgePath(kRename, __func__, onTarget ? toFolder : fromFolder, onTarget ? to : from) != Verdict::Pass)
            return Failed<int>();
        return real(fromFolder, from, toFolder, to, flags);
    }

    int renameat(int fromFolder, const char* from, int toFolder, const char* to)
    {
        return renameat2(fromFolder, from, toFolder, to, 0);
    }

    int rename(const char* from, const char* to)
    {
        return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
    }

    int openat(int folder, const char* path, int flags, ...)
    {
        REAL(openat);
        va_list arguments;
        va_start(arguments, flags);
        const int mode = OpenMode(flags, arguments);
        va_end(arguments);
        // Read-only opens skip the judgement, so they neither count nor fail.
        if (Writes(flags) && JudgePath(kOpen, __func__, folder, path) != Verdict::Pass)
            return Failed<int>();
        return real(folder, path, flags, mode);
    }

    int openat64(int folder, const char* path, int flags, ...)
    {
        // Variable arguments cannot be handed on as they are, so each variant extracts the mode
        // and passes it explicitly.
        va_list arguments;
        va_start(arguments, flags);
        const int mode = OpenMode(flags, arguments);
        va_end(arguments);
        return openat(folder, path, flags, mode);
    }

    int open(const char* path, int flags, ...)
    {
        va_list arguments;
        va_start(arguments, flags);
        const int mode = OpenMode(flags, arguments);
        va_end(arguments);
        return openat(AT_FDCWD, path, flags, mode);
    }

    int open64(const char* path, int flags, ...)
    {
        va_list arguments;
        va_start(arguments, flags);
        const int mode = OpenMode(flags, arguments);
        va_end(arguments);
        return openat(AT_FDCWD, path, flags, mode);
    }

    // The checked forms the compiler calls when the flags are not known where open is called.
    int __open_2(const char* path, int flags)
    {
        // No mode goes along, so the flags must ask for no file creation: openat would otherwise
        // read an argument that was not passed.
        return openat(AT_FDCWD, path, flags);
    }

    int __open64_2(const char* path, int flags)
    {
        return openat(AT_FDCWD, path, flags);
    }

    int __openat_2(int folder, const char* path, int flags)
    {
        return openat(folder, path, flags);
    }

    int __openat64_2(int folder, const char* path, int flags)
    {
        return openat(folder, path, flags);
    }

    int creat(const char* path, mode_t mode)
    {
        return openat(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
    }

    int creat64(const char* path, mode_t mode)
    {
        return openat(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
    }

    // The temporary-file makers open inside the C library: the template counts as the path.
    int mkostemps(char* pattern, int suffixLength, int flags)
    {
        // Judged before the real call fills in the X's, so a recorded strike shows the template
        // and not a finished name.
        REAL(mkostemps);
        return JudgePath(kOpen, __func__, AT_FDCWD, pattern) == Verdict::Pass ? real(pattern, suffixLength, flags)
                                                                              : Failed<int>();
    }

    int mkstemp(char* pattern)
    {
        return mkostemps(pattern, 0, 0);
    }

    int mkstemp64(char* pattern)
    {
        return mkostemps(pattern, 0, 0);
    }

    int mkostemp(char* pattern, int flags)
    {
        return mkostemps(pattern, 0, flags);
    }

    int mkostemp64(char* pattern, int flags)
    {
        return mkostemps(pattern, 0, flags);
    }

    int mkstemps(char* pattern, int suffixLength)
    {
        return mkostemps(pattern, suffixLength, 0);
    }

    int unlinkat(int folder, const char* path, int flags)
    {
        // rmdir and remove come through here as well, so removing a folder counts as an unlink.
        REAL(unlinkat);
        return JudgePath(kUnlink, __func__, folder, path) == Verdict::Pass ? real(folder, path, flags) : Failed<int>();
    }

    int unlink(const char* path)
    {
        return unlinkat(AT_FDCWD, path, 0);
    }

    int rmdir(const char* path)
    {
        return unlinkat(AT_FDCWD, path, AT_REMOVEDIR);
    }

    int remove(const char* path)
    {
        struct stat info;
        // lstat does not follow links, so a link to a folder is removed as a link. When lstat
        // fails, a plain unlinkat is tried and reports the error.
        const bool folder = lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
        return unlinkat(AT_FDCWD, path, folder ? AT_REMOVEDIR : 0);
    }

    int mkdirat(int folder, const char* path, mode_t mode)
    {
        REAL(mkdirat);
        return JudgePath(kMkdir, __func__, folder, path) == Verdict::Pass ? real(folder, path, mode) : Failed<int>();
    }

    int mkdir(const char* path, mode_t mode)
    {
        return mkdirat(AT_FDCWD, path, mode);
    }
}
