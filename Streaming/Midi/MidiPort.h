#pragma once
// The MIDI ports that pins and raw port clients open on the port hub. An input port takes
// received messages to its owner or queues them until the owner reads; an output port
// hands its owner's writes to the engine and tells the owner when a buffer is sent.
#include "Streaming/Midi/MidiEventQueue.h"
#include "Streaming/Midi/MidiLayout.h"
#include "Streaming/Midi/MidiRawParser.h"
#include "Streaming/Midi/MidiTables.h"
#include "Streaming/Midi/OutMessage.h"

#include <atomic>

class MidiPortHub;
class MidiInPort;

constexpr ULONG kMidiPortTag = PoolTag("MdPt");

// Called from the engine's context at DISPATCH_LEVEL, with the hub's list lock held: an
// owner must not open, close or write ports from inside these calls.
class IMidiInPortOwner
{
public:
    // An arriving event: 0 when the owner took the bytes, non-zero to have them queued.
    virtual LONG Deliver(MidiInPort* port, ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete) = 0;
    // The port's queue has something to read again.
    virtual void DataAvailable(MidiInPort* port) = 0;
    // A layout with id `layoutId` replaced the port's; the owner gives the port the id it
    // now belongs to (SetLayoutId).
    virtual void LayoutChanged(MidiInPort* port, ULONG layoutId) = 0;

protected:
    ~IMidiInPortOwner() = default;
};

class MidiOutPort;

class IMidiOutPortOwner
{
public:
    // Everything of the write whose buffer is `writeId` has been sent.
    virtual void WriteDone(MidiOutPort* port, const UCHAR* writeId) = 0;
    virtual void LayoutChanged(MidiOutPort* port, ULONG layoutId) = 0;

protected:
    ~IMidiOutPortOwner() = default;
};

class MidiPort
{
public:
    ULONG PortIndex() const { return mPortIndex; }
    ULONG LayoutId() const { return mLayoutId.load(std::memory_order_acquire); }
    void SetLayoutId(ULONG layoutId) { mLayoutId.store(layoutId, std::memory_order_release); }
    bool IsRunning() const { return mRunning.load(std::memory_order_acquire); }
    void SetRunning(bool running) { mRunning.store(running, std::memory_order_release); }

protected:
    explicit MidiPort(ULONG portIndex);
    ~MidiPort() = default;
    MidiPort(const MidiPort&) = delete;
    MidiPort& operator=(const MidiPort&) = delete;

    std::atomic<ULONG> mLayoutId{kNoMidiLayout};
    const ULONG mPortIndex;
    std::atomic<bool> mRunning{false};
    KSPIN_LOCK mLock;
    MidiPort* mNext = nullptr; // the hub's list, under its list lock

    friend class MidiPortHub;
};

class MidiInPort final : public MidiPort, private IMidiMessageSink
{
public:
    MidiInPort(IMidiInPortOwner* owner, ULONG portIndex);
    ~MidiInPort();

    // One received USB-MIDI event packet. Called by the hub under its list lock.
    void ReceivePacket(ULONGLONG time, UsbMidiPacket packet);

    // Copies the oldest queued event (or the next piece of a SysEx, isShort false) and
    // answers its bytes; an empty queue answers 0 with time 0. Negative: see Pop.
    LONG ReadEvent(ULONGLONG* time, UCHAR* destination, ULONG capacity, bool* isShort);
    // Something waits to be read.
    bool NeedsService() { return mQueue.NeedsService(); }
    // Packets received so far: a reader that saw it move knows that more may have come.
    ULONG ReceivedCount() const { return mReceived.load(std::memory_order_acquire); }
    // A packet is being received right now.
    bool IsReceiving() const { return mReceiving.load(std::memory_order_acquire) != 0; }

    // Detaches the owner and drops what is queued.
    void Release();

private:
    void DeliverMessage(ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete) override;

    friend class MidiPortHub;

    IMidiInPortOwner* mOwner;
    MidiEventQueue mQueue;
    MidiRawParser mParser;
    std::atomic<ULONG> mReceiving{0};
    std::atomic<ULONG> mReceived{0};
};

class MidiOutPort : public MidiPort
{
public:
    MidiOutPort(IMidiOutPortOwner* owner, ULONG portIndex);
    ~MidiOutPort();

    // Makes sure that a write record is at hand, so that recording a write never
    // allocates under the queue's lock. Outside spin locks. False when out of memory.
    bool ReserveWriteRecord();
    // The write `writeId` is done once `count` messages reported it (counts above 1 only).
    void AddPendingWrite(ULONG count, const UCHAR* writeId);
    // One message finished its part of `writeId`; the last one tells the owner.
    void WriteCompleted(const UCHAR* writeId);
    MidiPortState* State() { return &mState; }

    // Detaches the owner and frees the write records.
    void Release();

private:
    struct PendingWrite
    {
        const UCHAR* writeId;
        ULONG remaining; // messages still to report
        PendingWrite* next;
    };
    static constexpr ULONG kPendingWriteTag = PoolTag("MdPw");
    friend class MidiPortHub;

    IMidiOutPortOwner* mOwner;
    MidiPortState mState = {};        // guarded by the lock of the port's output queue
    PendingWrite* mPending = nullptr; // under mLock
    PendingWrite* mFree = nullptr;    // under mLock
};
