#pragma once
// What every streaming object of the stream hub has in common: the layout it was configured
// for, the caller's buffers and their format, where it writes in the engine's output ring
// and whether it runs. The fields are the hub's to change (under the object's lock); the
// busy flag keeps a transfer or delivery of the object from overlapping a change of its
// running state.
#include "Streaming/Engine/EngineInterfaces.h"
#include "Streaming/Engine/SampleFormat.h"
#include "Streaming/Engine/StreamLayout.h"
#include "Platform/Kernel/Wdm.h"

// What the hub tells an object's owner through Notify, besides a cycle's flags.
constexpr ULONG kNotifyLateBuffer = 1;      // a playback buffer came too late and was dropped
constexpr ULONG kNotifyCaptureOverflow = 2; // captured frames found no room and were dropped

class ClientState
{
public:
    ClientState(const ClientState&) = delete;
    ClientState& operator=(const ClientState&) = delete;

protected:
    ClientState() { KeInitializeSpinLock(&mLock); }
    ~ClientState() = default;

    // False when someone else holds the flag.
    bool TryBusy() { return InterlockedExchange(&mBusy, 1) == 0; }
    // Spins until the flag is free and takes it. Never with the object's lock held.
    void WaitBusy();
    void ReleaseBusy() { InterlockedExchange(&mBusy, 0); }

    // Places the object at `position`, which honours the engine's extra lead `offset`.
    void PlaceLocked(LONG position, ULONG offset)
    {
        mPosition = position;
        mPlacedOffset = offset;
    }
    // Where the object writes next, given the engine's extra lead now: moved on once by any
    // rise since it was placed. Left unwrapped; the engine wraps the positions it mixes at.
    LONG WritePositionLocked(ULONG offset)
    {
        if (mPosition >= 0)
            mPosition += static_cast<LONG>(TakeLeadRise(&mPlacedOffset, offset));
        return mPosition;
    }

    ULONG mLayoutId = kNoLayoutId; // the layout configured for
    bool mRunning = false;
    BYTE* const* mBuffers = nullptr; // the caller's table of buffer addresses, one per group
    ULONG mFramesPerBuffer = 0;
    SampleFormat mFormat = 0; // little-endian, of the configured sample width
    ULONG mChannels = 0;
    bool mInterleaved = false; // one buffer holds all channels
    ULONG mFirstChannel = 0;   // first matrix row (playback) or input channel (capture)
    LONG mPosition = -1;       // frames in the engine's output ring; -1: not placed
    ULONG mPlacedOffset = 0;   // the engine's extra lead that mPosition honours
    KSPIN_LOCK mLock;          // guards the fields above
    volatile LONG mBusy = 0;

    friend class StreamHub;
};
