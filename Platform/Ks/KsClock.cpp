// The host's reference clock and a pin's master clock.
#include "Platform/Ks/KsPinInternal.h"

namespace
{
// Runs from its creation with the kernel's interrupt time, so that the stepped clock of tests
// moves it too.
class HostClock final : public IKsReferenceClock
{
public:
    ULONG AddRef() override { return mReferences.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        // fetch_sub returns the count before the subtraction: from 1, left is 0 and the clock
        // deletes itself.
        ULONG left = mReferences.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    // Created at interrupt time 5,000,000 and read at 15,000,000, it gives 10,000,000, one second
    // in 100 ns units.
    LONGLONG GetTime() override { return static_cast<LONGLONG>(KeQueryInterruptTime()) - mOrigin; }
    LONGLONG GetPhysicalTime() override { return GetTime(); }
    LONGLONG GetCorrelatedTime(LONGLONG* systemTime) override
    {
        *systemTime = static_cast<LONGLONG>(KeQueryInterruptTime());
        // Reuses the value just stored instead of reading again, so the two times differ by
        // exactly mOrigin.
        return *systemTime - mOrigin;
    }
    LONGLONG GetCorrelatedPhysicalTime(LONGLONG* systemTime) override { return GetCorrelatedTime(systemTime); }
    NTSTATUS GetResolution(KSRESOLUTION* resolution) override
    {
        *resolution = {1, 1};
        return STATUS_SUCCESS;
    }
    NTSTATUS GetState(KSSTATE* state) override
    {
        *state = KSSTATE_RUN;
        return STATUS_SUCCESS;
    }

private:
    // Private, so that outside code ends the clock through Release.
    ~HostClock() = default;
    // The first reference belongs to the caller of KsHostCreateClock.
    std::atomic<ULONG> mReferences{1};
    LONGLONG mOrigin = static_cast<LONGLONG>(KeQueryInterruptTime());
};
}

PIKSREFERENCECLOCK KsHostCreateClock()
{
    return new HostClock;
}

void KsPinSetMasterClock(PKSPIN pin, PIKSREFERENCECLOCK clock)
{
    KsPinState* state = StateOf(pin);
    // Referenced before the old clock is released, so setting the same clock again cannot destroy
    // it. Null leaves the pin without a clock.
    if (clock)
        clock->AddRef();
    IKsReferenceClock* old;
    {
        std::lock_guard<std::mutex> guard(state->Lock);
        old = state->Clock;
        state->Clock = clock;
    }
    if (old)
        old->Release();
}

NTSTATUS KsPinGetReferenceClockInterface(PKSPIN pin, PIKSREFERENCECLOCK* interface)
{
    KsPinState* state = StateOf(pin);
    // Held until AddRef is done; otherwise KsPinSetMasterClock could drop the last reference in
    // between.
    std::lock_guard<std::mutex> guard(state->Lock);
    *interface = state->Clock;
    if (!state->Clock)
        return STATUS_UNSUCCESSFUL;
    state->Clock->AddRef();
    return STATUS_SUCCESS;
}
