#pragma once
// What the I/O fault shim and the test that preloads it share: the plan's variables and the
// state file the shim counts in, mapped by every process of the run (children inherit both), so
// that the Nth call is the Nth of the whole run and the test reads afterwards whether, and
// where, the fault struck.
#include <atomic>
#include <cstdint>

namespace TestSupport::IoFaults
{
// The calls counted (a comma-separated list of kinds, or "any"): "write" (write, pwrite, writev,
// pwritev), "sync" (fsync, fdatasync, syncfs), "rename" (rename, renameat, renameat2), "open" (an
// open that may create or write: O_CREAT, O_WRONLY, O_RDWR, creat, mkstemp and relatives),
// "close" (of a descriptor open for writing), "truncate" (truncate, ftruncate), "unlink" (unlink, unlinkat, rmdir, remove), "mkdir".
constexpr const char* kCallVariable = "TOLVAR_IO_FAULT_CALL";
// Which counted call strikes (1 is the first).
constexpr const char* kNthVariable = "TOLVAR_IO_FAULT_N";
// The folder: only calls on a path below it (or on a descriptor of a file below it) count.
constexpr const char* kUnderVariable = "TOLVAR_IO_FAULT_UNDER";
// The state file (`State`), made by the test.
constexpr const char* kStateVariable = "TOLVAR_IO_FAULT_STATE";
// What the strike does: "fail" (the call fails with the error, its effect not made; a close
// closes, then fails), "kill" (the process kills itself with SIGKILL before the call), "hold"
// (the call waits, before it is made, until the test removes the file "<state>.held", which the
// shim makes; at most a minute, then it goes on).
constexpr const char* kActionVariable = "TOLVAR_IO_FAULT_ACTION";
// The error of a failing strike, by name (EIO, ENOSPC, EROFS, EDQUOT, EACCES) or number.
constexpr const char* kErrnoVariable = "TOLVAR_IO_FAULT_ERRNO";
// "1": every counted call from the Nth on fails, not the Nth alone.
constexpr const char* kStickyVariable = "TOLVAR_IO_FAULT_STICKY";
// "1": a write that strikes writes half of its bytes and returns that (a write cut short); the
// ones after it (sticky) fail.
constexpr const char* kPartialVariable = "TOLVAR_IO_FAULT_PARTIAL";
// Kinds that fail on every call below the folder once the fault has struck (a disk gone bad).
constexpr const char* kAlsoVariable = "TOLVAR_IO_FAULT_ALSO";

constexpr uint32_t kStateMagic = 0x544f4956; // "VIOT"

struct State
{
    uint32_t Magic;              // kStateMagic, written by the test
    std::atomic<uint64_t> Calls; // counted calls so far, over every process of the run
    std::atomic<uint32_t> Struck;
    int32_t StruckPid;     // the process of the first strike
    char StruckCall[16];   // its function ("renameat2", "fsync", ...)
    char StruckPath[1024]; // the path it was on, as the shim resolved it
};
}
