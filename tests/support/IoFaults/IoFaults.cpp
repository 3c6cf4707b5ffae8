/*
 * Sets up an I/O fault for the programs a test starts, through the process environment and a small
 * state file. The constructor zeroes and maps the file before it publishes the plan, so programs
 * started afterwards can share the record. The query methods read that shared mapping, while a
 * hold is tracked by a separate file, the state path plus ".held". The environment belongs to the
 * whole process, so a second living object would overwrite the first one's plan.
 */
#include "tests/support/IoFaults/IoFaults.h"

#include "tests/support/BuildPaths.h"
#include "tests/support/IoFaults/IoFaultState.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace TestSupport
{
namespace F = IoFaults;

struct InjectedIoFault::Shared : F::State
{};

namespace
{
// An absent variable is removed again, since an empty one would still count as present to getenv.
void Restore(const char* variable, bool had, const std::string& value)
{
    if (had)
        setenv(variable, value.c_str(), 1);
    else
        unsetenv(variable);
}

const char* const kPlanVariables[] = {F::kCallVariable,   F::kNthVariable,     F::kUnderVariable,
                                      F::kStateVariable,  F::kActionVariable,  F::kErrnoVariable,
                                      F::kStickyVariable, F::kPartialVariable, F::kAlsoVariable};
}

std::string IoFaultShimFile()
{
    return BuiltFile("libtolvar-io-faults.so");
}

InjectedIoFault::InjectedIoFault(const IoFaultPlan& plan, const std::string& scratchFolder)
    : mStatePath(scratchFolder + "/io-fault-state")
{
    // Emptying the file and then extending it makes it read as zeros, so counts from an earlier
    // fault in the same folder do not carry over.
    const int file = open(mStatePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || ftruncate(file, sizeof(F::State)) != 0)
        throw std::runtime_error("cannot make the fault's state file " + mStatePath);
    // MAP_SHARED lets stores made by other processes mapping this file show up here; the mapping
    // stays valid after the descriptor is closed.
    void* shared = mmap(nullptr, sizeof(F::State), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (shared == MAP_FAILED)
        throw std::runtime_error("cannot map the fault's state file " + mStatePath);
    mState = static_cast<Shared*>(shared);
    mState->Magic = F::kStateMagic;

    // The old values are copied into strings, because the setenv calls below may invalidate what
    // getenv returned.
    if (const char* preload = getenv("LD_PRELOAD"))
        mHadPreload = true, mSavedPreload = preload;
    if (const char* asan = getenv("ASAN_OPTIONS"))
        mHadAsanOptions = true, mSavedAsanOptions = asan;
    // The shim goes first and a space separates the entries: an earlier "a.so" becomes "<shim>
    // a.so".
    setenv("LD_PRELOAD", (IoFaultShimFile() + (mHadPreload ? " " + mSavedPreload : "")).c_str(), 1);
    // A sanitized program would refuse a library loaded before its sanitizer's runtime.
    setenv("ASAN_OPTIONS", ((mHadAsanOptions ? mSavedAsanOptions + ":" : "") + "verify_asan_link_order=0").c_str(), 1);
    setenv(F::kCallVariable, plan.Calls.c_str(), 1);
    setenv(F::kNthVariable, std::to_string(plan.Nth).c_str(), 1);
    setenv(F::kUnderVariable, plan.Under.c_str(), 1);
    setenv(F::kStateVariable, mStatePath.c_str(), 1);
    setenv(F::kActionVariable, plan.Action.c_str(), 1);
    setenv(F::kErrnoVariable, plan.Error.c_str(), 1);
    setenv(F::kStickyVariable, plan.Sticky ? "1" : "0", 1);
    setenv(F::kPartialVariable, plan.Partial ? "1" : "0", 1);
    setenv(F::kAlsoVariable, plan.Also.c_str(), 1);
}

InjectedIoFault::~InjectedIoFault()
{
    for (const char* variable : kPlanVariables)
        unsetenv(variable);
    Restore("LD_PRELOAD", mHadPreload, mSavedPreload);
    Restore("ASAN_OPTIONS", mHadAsanOptions, mSavedAsanOptions);
    // A test that ends early may leave a hold behind; removing its file lets the held process go
    // on.
    Release();
    munmap(mState, sizeof(F::State));
    unlink(mStatePath.c_str());
}

bool InjectedIoFault::Struck() const
{
    return mState->Struck.load() != 0;
}

uint64_t InjectedIoFault::Calls() const
{
    return mState->Calls.load();
}

std::string InjectedIoFault::Strike() const
{
    // The call, path and process fields are read only after a strike has been flagged.
    if (!Struck())
        return "";
    return std::string(mState->StruckCall) + " on " + mState->StruckPath + " by process " +
           std::to_string(mState->StruckPid);
}

bool InjectedIoFault::Holding() const
{
    return access((mStatePath + ".held").c_str(), F_OK) == 0;
}

void InjectedIoFault::Release()
{
    // The result is ignored, so releasing when nothing is held does no harm.
    unlink((mStatePath + ".held").c_str());
}
}
