#pragma once
// Counts the heap allocations made on the threads that carry audio, in every process that
// loads this library: linked into a test, and preloaded (LD_PRELOAD) into the programs it
// starts. It replaces malloc and its relatives with ones that count, then hand over to the C
// library's own. A thread counts while its name shows it carries audio (the platform names
// those threads so) or while a test marks it (`CountingScope`: a test's own thread playing a
// program's streaming thread). Not for sanitizer builds, whose runtimes replace malloc first.
#include <atomic>
#include <cstdint>
#include <string>

namespace TestSupport::RealtimeAllocations
{
constexpr int kRecordedAllocations = 8;
constexpr int kRecordedCallers = 12;

// One allocation as it was made: by which thread, how large, and from where (each caller as
// "module+0xoffset", for addr2line).
struct Allocation
{
    char Thread[16];
    uint64_t Size;
    char Callers[kRecordedCallers][160];
};

// What a process counted. Lives in memory shared with the test when the process was started
// with TOLVAR_REALTIME_ALLOCATIONS naming a file (see `SharedTally`).
struct Tally
{
    std::atomic<uint64_t> Count;
    std::atomic<uint32_t> Recorded; // the first kRecordedAllocations are kept in full
    Allocation Allocations[kRecordedAllocations];
};

// This process's own tally.
Tally& OwnTally();

// Whether this library's malloc is the one the process uses (false under a sanitizer's, or
// when it was not linked first).
bool Counting();

// While it lives, allocations of the calling thread count as if it carried audio.
class CountingScope
{
public:
    CountingScope();
    ~CountingScope();
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
};

// A tally file for a child process: the environment to start the child with (LD_PRELOAD of
// this library and TOLVAR_REALTIME_ALLOCATIONS), and the child's tally as it counts.
class SharedTally
{
public:
    // The file is made in `folder`.
    explicit SharedTally(const std::string& folder);
    ~SharedTally();
    SharedTally(const SharedTally&) = delete;
    SharedTally& operator=(const SharedTally&) = delete;

    bool Valid() const { return mTally != nullptr; }
    // Sets the two variables in this process's environment, for children started from now on
    // until `Unexport`.
    void Export() const;
    static void Unexport();
    Tally& Get() { return *mTally; }

private:
    std::string mPath;
    Tally* mTally = nullptr;
};

// "thread, size bytes" and the callers of each recorded allocation, one per line.
std::string Describe(const Tally& tally);
// Forgets what `tally` counted and recorded so far.
void Reset(Tally& tally);
}
