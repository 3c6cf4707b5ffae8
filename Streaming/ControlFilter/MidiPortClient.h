#pragma once
// Raw access of one control filter handle to the device's MIDI ports that the layout offers
// to such clients (flagged port ids): opens and closes them, reads one time-stamped event at a
// time into the program's buffer (waiting in a cancel-safe queue while the port is empty), and
// hands the program's buffers of MIDI bytes to an output port, marking each done by inverting
// its first byte.
#include "Platform/Ks/Ks.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "Streaming/Midi/MidiPort.h"

class DeviceContext;
class MidiPortHub;

class MidiPortClient final : private IMidiInPortOwner, private IMidiOutPortOwner
{
public:
    static constexpr ULONG kMaxPorts = 32;
    static constexpr ULONG kWriteSlots = 16;
    static constexpr ULONG kMaxReadBytes = 4096;

    explicit MidiPortClient(DeviceContext* device);
    // Closes every port and releases the notify event.
    ~MidiPortClient();
    MidiPortClient(const MidiPortClient&) = delete;
    MidiPortClient& operator=(const MidiPortClient&) = delete;

    // The requests, serialised by the filter's control mutex, at PASSIVE_LEVEL in the
    // requesting program's context. Refusals are STATUS_UNSUCCESSFUL.
    ULONG PortCount(bool input);
    NTSTATUS RegisterNotifyEvent(HANDLE event);
    void UnregisterNotifyEvent();
    NTSTATUS OpenInPort(ULONG port);
    NTSTATUS OpenOutPort(ULONG port);
    void CloseInPort(ULONG port);
    void CloseOutPort(ULONG port);
    void CloseAll();
    ULONG OpenMask(bool input);
    ULONG PendingMask();
    // Completes at once or answers STATUS_PENDING with the request queued.
    NTSTATUS Read(PIRP irp, ULONG port, PVOID buffer, ULONG length, PVOID record);
    NTSTATUS Write(ULONG port, PVOID buffer, ULONG length);
    // Name and port id of client port `port` (MidiPortInfoData).
    NTSTATUS GetPortInfo(bool input, ULONG port, PVOID info);

private:
    struct WriteSlot
    {
        PMDL Mdl;
        UCHAR* Bytes;
    };

    // IMidiInPortOwner and IMidiOutPortOwner, from the MIDI engine at DISPATCH_LEVEL.
    LONG Deliver(MidiInPort* port, ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete) override;
    void DataAvailable(MidiInPort* port) override;
    void LayoutChanged(MidiInPort* port, ULONG layoutId) override;
    void WriteDone(MidiOutPort* port, const UCHAR* writeId) override;
    void LayoutChanged(MidiOutPort* port, ULONG layoutId) override;

    MidiPortHub* Hub();
    bool IsReady();
    // Reads the layout when none is held, and closes every port once a layout change made
    // them stale (the engine tells of it under the hub's lock, where ports cannot close).
    void RefreshLayout();
    // The layout's table index of client port `port`; false when there is none.
    static bool FindTableIndex(const MidiLayout& layout, bool input, ULONG port, ULONG* index);
    // The table index a port about to open takes; false when the device is not ready, the
    // port is out of range or already open, or the layout has no such port.
    bool IndexForOpen(bool input, ULONG port, ULONG* index);
    LONG ClientPortOf(MidiInPort* port);
    LONG ClientPortOf(MidiOutPort* port);
    // Reads one event of the port into the locked buffer and fills the read record.
    void ReadInto(ULONG port, PMDL mdl, ULONG length, MidiReadData* record);
    void ReleasePendingBuffer(ULONG port);
    void SignalNotify();
    static void MarkDone(PMDL mdl, UCHAR* bytes);

    DeviceContext* const mDevice;
    MidiInPort* mInPorts[kMaxPorts] = {};
    MidiOutPort* mOutPorts[kMaxPorts] = {};
    LIST_ENTRY mReadQueues[kMaxPorts];
    KSPIN_LOCK mReadLocks[kMaxPorts];
    PMDL mReadMdls[kMaxPorts] = {};
    ULONG mReadLengths[kMaxPorts] = {};
    WriteSlot mWrites[kMaxPorts][kWriteSlots] = {};
    KSPIN_LOCK mWriteLock;  // the write slots, taken by requests and by WriteDone
    KSPIN_LOCK mNotifyLock; // the notify event, signalled from the engine's context
    HANDLE mNotifyHandle = nullptr;
    PKEVENT mNotifyEvent = nullptr;
    MidiLayout mLayout{};   // read before first use: its id is kNoMidiLayout until then
    ULONG mStaleLayout = 0; // set by LayoutChanged, taken by the next request
};
