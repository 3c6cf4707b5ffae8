#pragma once
// The MIDI capture pin: received MIDI events go from the pin's input port into the program's
// frames, one event per frame, stamped with their time since the pin started to run. The pin
// holds every frame it is given as a clone; an arriving event fills the oldest at once when
// the port has nothing queued, and otherwise read passes at PASSIVE_LEVEL drain the port's
// queue into the frames.
#include "Streaming/Midi/MidiPort.h"
#include "Streaming/MidiFilter/MidiPin.h"

#include <atomic>

class MidiCapturePin final : public MidiPin, private IMidiInPortOwner
{
public:
    static constexpr ULONG kReadPassTag = PoolTag("MiCq");

    MidiCapturePin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG portIndex, MidiFormatKind format);
    ~MidiCapturePin() override;

    NTSTATUS Process() override;
    NTSTATUS SetDeviceState(KSSTATE to, KSSTATE from) override;

private:
    bool HasPort() const override { return mPort != nullptr; }

    // IMidiInPortOwner, from the MIDI engine at DISPATCH_LEVEL under the hub's list lock.
    LONG Deliver(MidiInPort* port, ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete) override;
    void DataAvailable(MidiInPort* port) override;
    void LayoutChanged(MidiInPort* port, ULONG layoutId) override;

    // Stops the port and completes every frame held, empty.
    void ReleaseFrames();
    // Under the stream lock: the event into the oldest frame held, which completes; false when
    // there is none or the event does not fit it.
    bool FillOldestLocked(ULONGLONG time, const UCHAR* bytes, ULONG count, bool structured);
    void CompleteLocked(PKSSTREAM_POINTER clone, ULONG used, ULONGLONG time);
    void QueueReadPass();
    static void RunReadPass(DeviceContext* device, PVOID arguments);
    void ReadPass();
    void WaitForReadPasses();

    MidiInPort* mPort = nullptr;
    PIKSREFERENCECLOCK mClock = nullptr;
    ULONGLONG mStartTime = 0; // 100 ns, when the pin went to RUN
    ULONG mEventBytes;        // the most bytes one read takes
    ULONG mEventsPerPass;
    ULONG mOsVersion;
    std::atomic<LONG> mReaders{0};
    std::atomic<bool> mClosing{false};
    LONG mQueuedPasses = 0;
    KEVENT mPassesIdle; // signalled while no read pass is queued
};
