#pragma once
// The MIDI side of the driver between the device's MIDI pipes and the port hub: keeps the
// MIDI layout and one time-ordered output queue per output port of the device.
#include "Streaming/Midi/MidiOutQueue.h"
#include "Streaming/Midi/MidiPipes.h"

// The engine's single client, the port hub.
class IMidiEngineClient
{
public:
    virtual void SetLayout(const MidiLayout& layout) = 0;
    // A received packet for the input ports of `portIndex`: 0, or all ones when nobody
    // takes it (no running port, or a packet for another layout).
    virtual LONG OnPacket(ULONG layoutId, ULONGLONG time, ULONG portIndex, UsbMidiPacket packet) = 0;
    virtual bool AnyPortRunning() = 0;
    virtual bool AnyFlaggedPortRunning() = 0;
    virtual bool AnyFlaggedPort() = 0;
    virtual void NotifyWritten(MidiOutPort* port, const UCHAR* writeId) = 0;
    virtual void QueueNotification(MidiOutPort* port, ULONG messageCount, const UCHAR* writeId) = 0;
    virtual MidiPortState* FindPortState(MidiOutPort* port) = 0;

protected:
    ~IMidiEngineClient() = default;
};

class MidiEngine final : public IMidiOutQueueOwner
{
public:
    // Neither is owned; both outlive the engine.
    MidiEngine(IMidiPipes* owner, IMidiDevice* device);
    ~MidiEngine();
    MidiEngine(const MidiEngine&) = delete;
    MidiEngine& operator=(const MidiEngine&) = delete;

    // Makes the output queues, one per output port of the device. PASSIVE_LEVEL, once.
    HRESULT Initialize();

    // The hub registers on creation and unregisters (null) on destruction, while MIDI is
    // closed.
    void SetClient(IMidiEngineClient* client) { mClient = client; }
    void GetPortCounts(ULONG* outputs, ULONG* inputs);

    // Refused with E_FAIL while the pipes are open.
    HRESULT SetLayout(const MidiLayout& layout);
    // The current layout; before any was set, the device's layout without MIDI and E_FAIL.
    HRESULT GetLayout(MidiLayout* layout);

    // Queues a write of `port` for output port `portIndex` (see MidiOutQueue::Enqueue);
    // E_PENDING for a layout that is not the current one or a port the layout lacks.
    LONG Send(ULONG layoutId, ULONG portIndex, ULONGLONG time, const UCHAR* bytes, ULONG count, MidiOutPort* port);

    // For the output pump: the next packet of the port due at `now`. E_INVALIDARG for a
    // port the device lacks; all ones when no port runs.
    LONG NextOutPacket(ULONG portIndex, ULONGLONG now, UsbMidiPacket* packet, ULONGLONG* wait);
    // For the MIDI IN completion: one received packet; all ones when nobody takes it.
    LONG OnMidiIn(ULONGLONG time, ULONG portIndex, UsbMidiPacket packet);

    // The device is gone: unsent SysEx is dropped everywhere.
    void FlushSysEx();
    // The port stops: its unfinished messages and SysEx are dropped.
    void CancelPort(MidiOutPort* port);
    void SetMidiStreaming(ULONG value);

    // IMidiOutQueueOwner
    void Reschedule() override;
    void NotifyWritten(MidiOutPort* port, const UCHAR* writeId) override;
    MidiPortState* FindPortState(MidiOutPort* port) override;
    void QueueNotification(MidiOutPort* port, ULONG messageCount, const UCHAR* writeId) override;

private:
    static constexpr ULONG kQueueTag = PoolTag("AdPw");

    IMidiPipes* const mOwner;
    IMidiDevice* const mDevice;
    IMidiEngineClient* mClient = nullptr;
    KSPIN_LOCK mLock;
    MidiLayout mLayout = {kNoMidiLayout, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr}; // under mLock
    MessagePool mPool; // declared before the queues: they return their messages to it
    MidiOutQueue* mQueues = nullptr;
    ULONG mQueueCount = 0;
};
