#pragma once
// The MIDI engine's client: keeps the open input and output ports of the MIDI pins and the
// raw port clients, routes received packets to the input ports of their port index and
// writes of the output ports to the engine, and switches MIDI streaming with the first and
// the last running port.
#include "Streaming/Device/DeviceParts.h"
#include "Streaming/Midi/MidiEngine.h"
#include "Streaming/Midi/MidiPort.h"

class MidiPortHub final : public IMidiPortHub, public IMidiEngineClient
{
public:
    // Zero-filled non-paged memory; a new-expression gives null when it runs out.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Registers with the engine, which outlives the hub. PASSIVE_LEVEL.
    explicit MidiPortHub(MidiEngine* engine);
    // Unregisters; every port must have been destroyed.
    ~MidiPortHub() override;
    MidiPortHub(const MidiPortHub&) = delete;
    MidiPortHub& operator=(const MidiPortHub&) = delete;

    // New stopped ports of the hub's current layout, or null when out of memory. The owner
    // is called back until the port is destroyed. Up to DISPATCH_LEVEL, no locks held.
    MidiInPort* CreateInPort(IMidiInPortOwner* owner, ULONG portIndex);
    MidiOutPort* CreateOutPort(IMidiOutPortOwner* owner, ULONG portIndex);
    // Stops, unlinks and frees the port with what it still holds. Each port once.
    void DestroyInPort(MidiInPort* port);
    void DestroyOutPort(MidiOutPort* port);

    // Starts or stops delivery to the port: 1 when the state changed, else 0.
    LONG SetInPortRunning(MidiInPort* port, bool run);
    // Starts the port when stopped and hands the write to the engine; the engine's answer
    // (1: keep the buffer until WriteDone; 0: the buffer is free; negative: refused).
    LONG WriteOutPort(MidiOutPort* port, ULONGLONG time, const UCHAR* bytes, ULONG count);
    // Drops what the port left unfinished and stops it: 1 when it was not running, else 0.
    LONG StopOutPort(MidiOutPort* port);

    void GetLayout(MidiLayout* layout);

    // IMidiEngineClient
    void SetLayout(const MidiLayout& layout) override;
    LONG OnPacket(ULONG layoutId, ULONGLONG time, ULONG portIndex, UsbMidiPacket packet) override;
    bool AnyPortRunning() override;
    bool AnyFlaggedPortRunning() override;
    bool AnyFlaggedPort() override;
    void NotifyWritten(MidiOutPort* port, const UCHAR* writeId) override;
    void QueueNotification(MidiOutPort* port, ULONG messageCount, const UCHAR* writeId) override;
    MidiPortState* FindPortState(MidiOutPort* port) override;

private:
    struct RunningCounts
    {
        ULONG outputs = 0, inputs = 0;               // running ports
        ULONG flaggedOutputs = 0, flaggedInputs = 0; // open flagged ports
        ULONG runningFlaggedOutputs = 0, runningFlaggedInputs = 0;
    };

    bool IsFlagged(bool input, ULONG portIndex);
    MidiOutPort* FindOutPortLocked(MidiOutPort* port);
    // Changes the running state under the state lock; true when the total of running
    // ports went from 0 to 1 or from 1 to 0.
    bool ChangeRunning(MidiPort* port, bool input, bool run, bool* changed);
    // Gives a new port the current layout, puts it on its list and counts it when flagged.
    void Link(MidiPort* port, bool input, ULONG portIndex);
    void Unlink(MidiPort** head, MidiPort* port);

    MidiLayout mLayout; // under mLayoutLock
    MidiEngine* const mEngine;
    MidiPort* mInPorts = nullptr;  // MidiInPorts, newest first, under mListLock
    MidiPort* mOutPorts = nullptr; // MidiOutPorts, newest first, under mListLock
    RunningCounts mCounts;         // under mStateLock
    ULONG mDeviceOutputs = 0;
    ULONG mDeviceInputs = 0;
    KSPIN_LOCK mListLock;
    KSPIN_LOCK mStateLock;
    KSPIN_LOCK mLayoutLock;
};
