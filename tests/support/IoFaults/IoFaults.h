#pragma once
// An I/O fault injected into the programs a test starts: the shim (libtolvar-io-faults.so,
// IoFaultShim.cpp) preloaded into them fails, kills or holds the Nth write, sync, rename, open,
// close, truncate, unlink or mkdir on a path below a folder, counted over every process started
// meanwhile (their children too). The test then reads whether and where the fault struck, and
// steps N from 1 until the path no longer reaches it.
#include <cstdint>
#include <string>

namespace TestSupport
{
struct IoFaultPlan
{
    std::string Calls;           // the kinds counted: "write", "sync,rename", "any" (IoFaultState.h)
    uint64_t Nth = 1;            // which counted call strikes
    std::string Under;           // only calls on paths below this folder count
    std::string Action = "fail"; // "fail", "kill" (SIGKILL before the call) or "hold" (until Release)
    std::string Error = "EIO";   // the error of a failing call
    bool Sticky = false;         // every counted call from the Nth on fails
    bool Partial = false;        // the striking write writes half its bytes
    std::string Also;            // kinds that fail on every call below the folder once it struck
};

// While it lives, programs the test starts run with the shim and the plan (both in the test's
// environment, which they inherit; the test's own process is not touched by them). Its state file
// lies in `scratchFolder`, which must not lie below the plan's folder.
class InjectedIoFault
{
public:
    InjectedIoFault(const IoFaultPlan& plan, const std::string& scratchFolder);
    ~InjectedIoFault();
    InjectedIoFault(const InjectedIoFault&) = delete;
    InjectedIoFault& operator=(const InjectedIoFault&) = delete;

    // Whether the Nth call came (and was failed, killed or held).
    bool Struck() const;
    // The calls of the counted kinds below the folder so far.
    uint64_t Calls() const;
    // "renameat2 on /path/file by process 1234", or "" before a strike.
    std::string Strike() const;
    // A holding strike waits now (until `Release`, or a minute).
    bool Holding() const;
    void Release();

private:
    struct Shared;
    std::string mStatePath;
    Shared* mState = nullptr;
    std::string mSavedPreload, mSavedAsanOptions;
    bool mHadPreload = false, mHadAsanOptions = false;
};

// The shim's file, for a test that starts a program with an environment of its own.
std::string IoFaultShimFile();
}
