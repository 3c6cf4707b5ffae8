/*
 * Replaces the C allocation functions with ones that report to a tally and then let the C library
 * allocate. Each call passes through a filter that lets only audio threads through, raises the
 * counters and keeps the first few allocations with their callers. The tally is the process's own
 * unless, at load, an environment variable names a file to map instead. A test makes that file
 * with SharedTally, exports the variables, starts the child and then reads the child's counts from
 * the same memory.
 */
#include "tests/support/Allocations/RealtimeAllocations.h"

#include "Platform/Core/Realtime.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

// The C library's own allocator, under the names it keeps for those who replace it.
extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* block, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void* __libc_valloc(size_t size);
    void* __libc_pvalloc(size_t size);
}

namespace TestSupport::RealtimeAllocations
{
namespace
{
constexpr char kTallyVariable[] = "TOLVAR_REALTIME_ALLOCATIONS";

Tally ownTally;
// Set at compile time, so that an allocation made before this library's start function has run
// finds a valid tally.
Tally* tally = &ownTally;
std::atomic<bool> called{false}; // this library's malloc ran at least once

// Initial-exec: the library is loaded with the process, and a thread's first access must not
// itself allocate.
__attribute__((tls_model("initial-exec"))) thread_local bool marked = false;
// Set while an allocation is being recorded: what the recording itself allocates is passed on
// uncounted, and Count does not call itself without end.
__attribute__((tls_model("initial-exec"))) thread_local bool inside = false;

bool CarriesAudio()
{
    if (marked)
        return true;
    // Linux thread names take at most 16 bytes with the terminating zero.
    char name[16] = {};
    if (prctl(PR_GET_NAME, name) != 0)
        return false;
    // One less than the array's size leaves out the terminating zero, so any name that begins with
    // the prefix matches.
    return std::strncmp(name, kRealtimeThreadNamePrefix, sizeof kRealtimeThreadNamePrefix - 1) == 0;
}

void Record(Allocation& allocation, size_t size)
{
    prctl(PR_GET_NAME, allocation.Thread);
    allocation.Size = size;
    void* frames[kRecordedCallers + 2];
    const int count = backtrace(frames, kRecordedCallers + 2);
    // The first two are this function and the one that called it, both in this library.
    for (int i = 0; i < kRecordedCallers; ++i)
    {
        char* text = allocation.Callers[i];
        const size_t room = sizeof allocation.Callers[i];
        text[0] = '\0';
        // A shallow stack leaves the remaining callers as empty text, which Describe skips.
        if (i + 2 >= count)
            continue;
        // The offset from the module's load address stays the same from run to run, unlike the raw
        // address, which is printed only if no module is found.
        Dl_info info{};
        if (dladdr(frames[i + 2], &info) && info.dli_fname)
            std::snprintf(
                text, room, "%s+0x%lx %s", info.dli_fname,
                static_cast<unsigned long>(static_cast<char*>(frames[i + 2]) - static_cast<char*>(info.dli_fbase)),
                info.dli_sname ? info.dli_sname : "");
        else
            std::snprintf(text, room, "%p", frames[i + 2]);
    }
}

void Count(size_t size)
{
    // Noted before the filter, so that Counting works from any thread.
    called.store(true, std::memory_order_relaxed);
    if (inside || !CarriesAudio())
        return;
    inside = true;
    Tally& into = *tally;
    into.Count.fetch_add(1, std::memory_order_relaxed);
    // Each caller gets an index of its own, so two threads never write the same slot. The number
    // keeps rising past the limit: the ninth allocation gets index 8 and is counted but not kept.
    const uint32_t index = into.Recorded.fetch_add(1, std::memory_order_relaxed);
    if (index < kRecordedAllocations)
        Record(into.Allocations[index], size);
    inside = false;
}

// A child started with the variable counts into the file it names, which its parent reads.
__attribute__((constructor)) void Start()
{
    // backtrace() loads its unwinder the first time: now, not inside a counted allocation.
    void* frame;
    backtrace(&frame, 1);
    const char* path = std::getenv(kTallyVariable);
    if (!path)
        return;
    // Opened without creating it: the parent has already made the file and given it its size. On
    // any failure the process keeps counting into its own tally.
    const int file = open(path, O_RDWR | O_CLOEXEC);
    if (file < 0)
        return;
    void* shared = mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (shared != MAP_FAILED)
        tally = static_cast<Tally*>(shared);
}
}

Tally& OwnTally()
{
    return *tally;
}

bool Counting()
{
    // Goes to whichever malloc the process uses; only the one in this library sets the flag.
    void* probe = std::malloc(1);
    std::free(probe);
    return called.load(std::memory_order_relaxed);
}

CountingScope::CountingScope()
{
    // A plain flag, not a count: scopes on one thread must not nest, as the inner one's end would
    // unmark the thread.
    marked = true;
}

CountingScope::~CountingScope()
{
    marked = false;
}

SharedTally::SharedTally(const std::string& folder) : mPath(folder + "/realtime-allocations")
{
    const int file = open(mPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    // Growing the empty file fills it with zeros, so the counters start at 0, and touching a
    // mapping beyond the file's end would kill the process. If a step fails, the tally stays null
    // and Valid returns false.
    if (ftruncate(file, sizeof(Tally)) == 0)
    {
        void* shared = mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (shared != MAP_FAILED)
            mTally = static_cast<Tally*>(shared);
    }
    close(file);
}

SharedTally::~SharedTally()
{
    if (mTally)
        munmap(mTally, sizeof(Tally));
    // A child that has already mapped the file can go on counting, since the memory outlives the
    // name.
    unlink(mPath.c_str());
}

void SharedTally::Export() const
{
    // The children preload this very library, from the file the loader found it in.
    Dl_info self{};
    if (!dladdr(&ownTally, &self) || !self.dli_fname)
        std::abort();
    setenv("LD_PRELOAD", self.dli_fname, 1);
    setenv(kTallyVariable, mPath.c_str(), 1);
}

void SharedTally::Unexport()
{
    unsetenv("LD_PRELOAD");
    unsetenv(kTallyVariable);
}

std::string Describe(const Tally& tally)
{
    std::string text;
    // Recorded can exceed the number of slots, so it is capped before it is used as a bound.
    const uint32_t recorded = std::min<uint32_t>(tally.Recorded.load(), kRecordedAllocations);
    for (uint32_t i = 0; i < recorded; ++i)
    {
        const Allocation& allocation = tally.Allocations[i];
        text += std::string(allocation.Thread, strnlen(allocation.Thread, sizeof allocation.Thread)) + ", " +
                std::to_string(allocation.Size) + " bytes\n";
        for (const auto& caller : allocation.Callers)
            if (caller[0])
                text += std::string("    ") + caller + "\n";
    }
    return text;
}

void Reset(Tally& tally)
{
    tally.Count.store(0);
    // The old entries stay in memory but are out of reach until Record overwrites them.
    tally.Recorded.store(0);
}
}

// The replacements: each counts, then the C library allocates.
extern "C"
{
    using TestSupport::RealtimeAllocations::Count;

    void* malloc(size_t size)
    {
        Count(size);
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        Count(count * size);
        return __libc_calloc(count, size);
    }

    void* realloc(void* block, size_t size)
    {
        // Counts the whole new size, even when the block shrinks or stays in place.
        Count(size);
        return __libc_realloc(block, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        Count(size);
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        Count(size);
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** block, size_t alignment, size_t size)
    {
        // A refused request is not counted. An alignment of 24 passes the first test but fails the
        // second, as 24 & 23 is 16.
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        Count(size);
        *block = __libc_memalign(alignment, size);
        // A null block is an error only if bytes were asked for.
        return *block || size == 0 ? 0 : ENOMEM;
    }

    void* valloc(size_t size)
    {
        Count(size);
        return __libc_valloc(size);
    }

    void* pvalloc(size_t size)
    {
        Count(size);
        return __libc_pvalloc(size);
    }
}
