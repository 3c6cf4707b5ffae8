#pragma once
// The ASIO side of one control filter handle: whether the handle belongs to an ASIO driver
// (its owner), the buffer size of its own, the two half events, the status-wait requests it
// keeps pending, and the status flags collected for StreamStatus. Flags are set from request
// paths of any handle of the device and from the stream hub's cycle, so they are set with an
// atomic OR and taken with an atomic exchange.
#include "Platform/Kernel/Wdm.h"

class DeviceContext;

class AsioStreamClient
{
public:
    explicit AsioStreamClient(DeviceContext* device);
    // Completes every pending status wait and releases the half events.
    ~AsioStreamClient();
    AsioStreamClient(const AsioStreamClient&) = delete;
    AsioStreamClient& operator=(const AsioStreamClient&) = delete;

    // Non-null once a buffer-map or half-event request came through the handle.
    PFILE_OBJECT Owner() const { return mOwner; }
    void SetOwner(PFILE_OBJECT owner) { mOwner = owner; }

    // 0 when the client has none. Read from other handles' requests too.
    ULONG OwnBufferSize() const { return __atomic_load_n(&mOwnBufferSize, __ATOMIC_ACQUIRE); }
    void SetOwnBufferSize(ULONG frames) { __atomic_store_n(&mOwnBufferSize, frames, __ATOMIC_RELEASE); }

    // The buffer size BufferSize GET answers this client.
    ULONG EffectiveBufferSize() const;

    // Registers the two half events (the one for half 1 complete first); a registration in
    // place stays. A handle that names no event leaves its slot empty.
    void StartEvents(HANDLE halfOneDone, HANDLE halfZeroDone);
    void StopEvents();

    // Keeps a StatusWait request until StatusWaitRelease or teardown.
    NTSTATUS QueueStatusWait(PIRP irp);
    void ReleaseStatusWait();

    void SetStatusFlags(ULONG flags) { __atomic_fetch_or(&mStatusFlags, flags, __ATOMIC_ACQ_REL); }
    ULONG TakeStatusFlags() { return __atomic_exchange_n(&mStatusFlags, 0, __ATOMIC_ACQ_REL); }

    // The legal buffer size nearest to `frames` on this device now; 0 when there is none.
    ULONG NearestLegalSize(ULONG frames);
    bool IsLegalSize(ULONG frames) { return frames != 0 && NearestLegalSize(frames) == frames; }
    // The size this client would take at the driver-wide rate just chosen: its own when that
    // is legal, else the driver-wide size when legal, else the legal size nearest its own.
    // 0 when it keeps what it has.
    ULONG SizeAfterRateChange();

private:
    static void CompleteWait(PIRP irp);

    DeviceContext* const mDevice;
    PFILE_OBJECT mOwner = nullptr;
    HANDLE mHalfHandles[2] = {};
    PKEVENT mHalfEvents[2] = {};
    LIST_ENTRY mStatusWaits;
    KSPIN_LOCK mStatusWaitLock;
    ULONG mOwnBufferSize = 0;
    ULONG mStatusFlags = 0;
};

// The smallest and largest client buffer of the device's current layout and rate, and the step
// between legal sizes (0: they go in powers of two). False when the layout has no rates.
class AudioDeviceBase;
struct BufferSizeBounds
{
    ULONG Minimum;
    ULONG Maximum;
    ULONG Granularity;
};
bool ReadBufferSizeBounds(AudioDeviceBase* hardware, BufferSizeBounds* bounds);
// The legal size nearest to `frames` within `bounds` (the larger on a tie); 0 when none.
ULONG NearestSizeWithin(const BufferSizeBounds& bounds, ULONG frames);
