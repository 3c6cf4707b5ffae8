#pragma once
// An ASIO host's driver at the control filter's level, for tests: it owns two-half buffers
// for each direction, and drives a handle's StreamingPropertySet in the order an ASIO driver
// does: own buffer size, input and output maps, half events, run; a wake-up per completed
// half, OutputReady after each; then halt, stop and the unmaps. Results are Win32 errors.
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/Ks/StreamingBuffers.h"

namespace TestSupport
{
class AsioTestHost
{
public:
    AsioTestHost(KsFilterClient& filter, ULONG channels, ULONG framesPerHalf);

    HalfBuffers& Inputs() { return mInputs; }
    HalfBuffers& Outputs() { return mOutputs; }

    // BufferSize (the handle's own size), the two maps, StreamStart: the first failure.
    DWORD Prepare(ULONG bufferSize);
    // StreamStart with this host's half events.
    DWORD StartEvents();
    DWORD Run() { return Set(StreamingPropertySet::StreamRun); }
    // The half whose completion was announced within `milliseconds`, -1 when none was.
    int WaitHalf(DWORD milliseconds) { return mEvents.WaitHalf(milliseconds); }
    // Whether `half` was announced within `milliseconds`.
    bool WaitFor(ULONG half, DWORD milliseconds) { return mEvents.Wait(half, milliseconds); }
    DWORD OutputReady() { return Set(StreamingPropertySet::OutputReady); }
    ULONG Status();
    ULONGLONG Position();
    // StreamHalt, StreamStop and both unmaps, each attempted: the first failure.
    DWORD Finish();

    DWORD Set(ULONG id, ULONG value = 0);
    // Steps `host`'s clock a millisecond at a time until a half completes: the half, or -1
    // when none did within `limit` milliseconds.
    int StepToHalf(DeviceHostProcess& host, int limit);
    // Likewise until `half` completes, as a host that takes the halves in turn waits for the
    // next one (the other one announced meanwhile stays announced): whether it did.
    bool StepToHalf(DeviceHostProcess& host, ULONG half, int limit);

private:
    KsFilterClient& mFilter;
    HalfBuffers mInputs;
    HalfBuffers mOutputs;
    HalfEvents mEvents;
};
}
