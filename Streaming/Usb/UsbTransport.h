#pragma once
// The driver's only path to the USB bus: it reads the device's descriptors, selects the
// configuration and the streaming settings, classifies the endpoints, finds the clock entities,
// sends control and clock requests and runs the MIDI bulk pipes. Every request goes down to
// the device's lower device object as an internal device-control request, under the device's
// remove lock. The isochronous streams that it also runs build on the stream table and the
// transfer buffers kept here.
#include "Platform/Kernel/Wdm.h"
#include "Platform/Usb/UsbBusIf.h"
#include "Platform/Usb/UsbIoctl.h"
#include "Streaming/Usb/IsochTypes.h"
#include "Streaming/Usb/RemoveLockOwner.h"
#include "Streaming/Usb/StreamRecord.h"

struct KSDEVICE;

// What the device's owner asks of the transport at Open (7 u32).
struct UsbOpenParameters
{
    ULONG Unused0;
    ULONG Unused1;
    UCHAR AlternateSettings[8]; // setting for interfaces 0 to 7 while streaming; 0 leaves one at 0
    ULONG Unused2;
    ULONG Unused3;
    ULONG ConfigurationNumber; // 1-based; 0 or out of range: the last configuration
};
static_assert(sizeof(UsbOpenParameters) == 28);

// Direction of a class-interface request block.
constexpr ULONG kUsbRequestDeviceToHost = 3;
constexpr ULONG kUsbRequestHostToDevice = 0;

// Called at DISPATCH_LEVEL with the USB-MIDI event packets of each completed MIDI read.
using MidiInCallback = void (*)(PVOID context, ULONG cable, const UCHAR* packets, ULONG length);

class UsbTransport
{
public:
    static constexpr ULONG kMaxStreams = 30;
    static constexpr ULONG kMaxConfigurations = 4;
    static constexpr ULONG kBufferCacheEntries = 30;
    static constexpr ULONG kDescriptorRetries = 10;

    // `holder`: the device context's KSDEVICE field (lower device object); `removeLock`: the
    // device's remove lock, which outlives the transport.
    UsbTransport(KSDEVICE** holder, IRemoveLockOwner* removeLock);
    // Frees what Close left; sends nothing.
    ~UsbTransport();
    UsbTransport(const UsbTransport&) = delete;
    UsbTransport& operator=(const UsbTransport&) = delete;

    // PASSIVE_LEVEL. Queries the bus interface, reads the descriptors (once until Close),
    // selects the configuration, its streaming settings off and on, and finds the clock
    // entities. Balanced by Close; Open may follow Close again.
    NTSTATUS Open(const UsbOpenParameters& parameters);
    // PASSIVE_LEVEL. Frees descriptors and streams and deconfigures the device.
    void Close();

    // The device descriptor, read on first use; null when it cannot be read. PASSIVE_LEVEL.
    const USB_DEVICE_DESCRIPTOR* GetDeviceDescriptor();

    // Control requests, synchronous, PASSIVE_LEVEL.
    // `block`: byte 0 bRequest, u16 at 2 wValue, u16 at 4 wIndex, u32 at 8 the data length.
    // `transferred` (optional) receives the bytes moved.
    NTSTATUS ClassInterfaceRequest(ULONG direction, const UCHAR* block, PVOID data, ULONG* transferred = nullptr);
    // UAC2 CUR requests; `entityAndInterface` is wIndex (entity << 8 | interface).
    NTSTATUS ClockRequestGet(UCHAR control, USHORT entityAndInterface, PVOID buffer, ULONG length);
    NTSTATUS ClockRequestSet(UCHAR control, USHORT entityAndInterface, PVOID buffer, ULONG length);
    // UAC2 RANGE request; `length` in: room, out: bytes returned.
    NTSTATUS GetRange(UCHAR control, USHORT entityAndInterface, PVOID buffer, ULONG* length);
    NTSTATUS SetSampleRate(ULONG rate, bool force);
    // The rate the clock source says it runs at (GET CUR of its sampling frequency).
    NTSTATUS ReadClockRate(ULONG* rate);
    NTSTATUS SetClockSelector(UCHAR value);
    NTSTATUS GetSampleRateRanges(PVOID buffer, ULONG* length);
    NTSTATUS GetTopologyAddress(PUSB_TOPOLOGY_ADDRESS address);
    // At PASSIVE_LEVEL through a request, above it from the bus interface.
    NTSTATUS GetCurrentFrame(ULONG* frame);
    // Aborts the pipe's transfers, or with `reset` resets it and clears a stall.
    NTSTATUS AbortPipe(USBD_PIPE_HANDLE pipe, bool reset);

    // Whether the configuration has audio-data and MIDI endpoints. Any IRQL up to DISPATCH.
    void GetStreamKinds(bool* audio, bool* midi);
    // Whether every audio-data stream of the selected settings carries a millisecond of `rate`
    // in its packets (the frames its format makes of them); names the first that does not in
    // the log. True without audio-data streams. PASSIVE_LEVEL.
    bool CarriesRate(ULONG rate);
    // The formats of the selected settings' audio-data streams, in the stream table's order:
    // how many there are (only the first `room` are written). Any IRQL up to DISPATCH.
    ULONG StreamFormats(IsochStreamFormat* formats, ULONG room);
    // Selects setting 0 (off) or the open parameters' setting (on) of interfaces 0 to 7 that
    // stream, then numbers the channels of the audio streams. PASSIVE_LEVEL.
    NTSTATUS SelectStreams(bool on);

    // MIDI. Start and stop at PASSIVE_LEVEL; queueing and flushing at any IRQL up to DISPATCH
    // (a flush at PASSIVE_LEVEL waits up to 500 ms for its transfer).
    NTSTATUS StartMidiInput(MidiInCallback callback, PVOID context);
    void StopMidiInput();
    // Appends one USB-MIDI event packet (byte 0's low nibble: code index) on `cable`; answers
    // 1 when it filled the batch and flushed it.
    NTSTATUS QueueMidiOut(const UCHAR* event, ULONG cable);
    NTSTATUS FlushMidiOut();
    LONG MidiOutInFlight();

    // Isochronous audio streams: every audio-data stream of the selected settings keeps a ring
    // of one-millisecond transfers queued on explicit bus frames. The last capture stream
    // leads (else the last playback stream): its completions pace the others, and the frames
    // it receives per millisecond set the frames each playback millisecond carries.
    // PASSIVE_LEVEL. Answers STATUS_UNSUCCESSFUL without an audio-data stream or when the
    // streams stopped while they were being started; balanced by StopStreams.
    NTSTATUS StartStreams(const IsochCallbacks& callbacks, ULONG startOption);
    // Cancels every stream's transfers and waits until they have come back (at most 5 s per
    // stream at PASSIVE_LEVEL, then once more after aborting the pipes). Transfers the bus
    // still holds then are kept, and the next start first stops again: it fails while they
    // are out. Safe to call when stopped.
    void StopStreams();
    bool StreamsRunning() const { return __atomic_load_n(&mRunning, __ATOMIC_ACQUIRE) != 0; }
    // The owner has taken a capture block: the next transfers stay one millisecond long.
    void CaptureArrived() { mBaseFrames = 1; }
    // Frames moved by the leading stream since the start.
    ULONGLONG GetSamplePosition() const { return __atomic_load_n(&mSamplePosition, __ATOMIC_ACQUIRE); }
    // The device's rate as the capture stream shows it (the nominal rate until measured).
    ULONG MeasuredRate() const { return __atomic_load_n(&mMeasuredRate, __ATOMIC_ACQUIRE); }
    ULONG TransfersInFlight() const { return mTransfersInFlight; }
    // How late completions came (bus frames); sizes the queue of the next start.
    LONG SafetyLag() const { return __atomic_load_n(&mSafetyLag, __ATOMIC_ACQUIRE); }

    // Set at each open; read by clients' requests meanwhile.
    bool IsHighSpeed() const { return __atomic_load_n(&mHighSpeed, __ATOMIC_ACQUIRE) != 0; }
    ULONG MaxPacketsPerUrb() const { return mMaxPacketsPerUrb; }
    // The rate set last: the rate the device runs at.
    ULONG NominalRate() const { return __atomic_load_n(&mNominalRate, __ATOMIC_ACQUIRE); }
    // The rate a clock the driver does not set (an external one) runs the device at.
    void TakeClockRate(ULONG rate) { SetRates(rate); }
    UCHAR ClockSourceId() const { return mClockSourceId; }
    bool IsClockFixed() const { return mClockFixed != 0; }
    ULONG ClockSelectorId() const { return mClockSelectorId; }
    // Clock source entities the configuration announces.
    ULONG ClockSourceCount() const { return mClockSourceCount; }
    // What feeds the clock source `index` (in the configuration's order, of the first
    // kMaxClockSources): 0 for a clock of the device's own, else the terminal type of the input
    // an external clock comes in by (kExternalClockTerminal when it names none).
    USHORT ClockSourceTerminalType(ULONG index) const
    {
        return index < kMaxClockSources ? mClockSourceTerminalTypes[index] : 0;
    }
    static constexpr ULONG kMaxClockSources = 2;
    static constexpr USHORT kExternalClockTerminal = 0x0600; // "external undefined"
    ULONG ConfigurationCount() const;
    // The stream table, for the isochronous streams; read it under StreamsLock.
    ULONG StreamCount() const { return mStreamCount; }
    StreamRecord* Stream(ULONG index) const { return index < mStreamCount ? mStreams[index] : nullptr; }
    ULONG PlaybackStreamCount() const { return mPlaybackStreamCount; }
    ULONG CaptureStreamCount() const { return mCaptureStreamCount; }

private:
    struct CachedBuffers
    {
        ULONG InterfaceNumber;
        UCHAR AlternateSetting;
        UCHAR EndpointAddress;
        UCHAR Playback;
        ULONG TransferBytes;
        PUCHAR Buffers[kStreamTransferBuffers]; // all null: the entry is free
    };

    // Requests (UsbRequests.cpp).
    bool AcquireRemoveLock();
    void ReleaseRemoveLock();
    PDEVICE_OBJECT LowerDevice() const;
    NTSTATUS SubmitUrb(PURB urb);
    NTSTATUS PacedCall(PIRP irp);
    NTSTATUS GetDescriptor(USHORT function, UCHAR type, UCHAR index, USHORT language, ULONG retries, ULONG size,
                           PUCHAR* descriptor);
    void QueryBusInterface();
    NTSTATUS WriteClockRate(ULONG rate);
    NTSTATUS CheckFixedRate(ULONG rate);
    USHORT ClockSourceIndex() const;
    // The nominal and the measured rate both become `rate`: read by the bus thread's
    // completions while another thread sets them.
    void SetRates(ULONG rate)
    {
        __atomic_store_n(&mNominalRate, rate, __ATOMIC_RELEASE);
        __atomic_store_n(&mMeasuredRate, rate, __ATOMIC_RELEASE);
    }

    // Descriptors and configuration (UsbConfiguration.cpp, UsbDescriptorParser.cpp).
    NTSTATUS ReadDescriptors();
    NTSTATUS SelectConfiguration(ULONG index);
    NTSTATUS SelectInterface(ULONG interfaceNumber, UCHAR setting);
    const USB_CONFIGURATION_DESCRIPTOR* CurrentConfiguration(ULONG* length) const;
    NTSTATUS ParseEndpoint(const USB_INTERFACE_DESCRIPTOR* interface, ULONG endpointIndex, EndpointInfo* info,
                           const USB_ENDPOINT_DESCRIPTOR** endpoint) const;
    void ScanClockEntities();
    void AssignChannelOffsets();
    bool ConfiguredSettingsHaveAudio() const;
    void RemoveStreams(LONG interfaceNumber); // -1: all
    void FreeConfigurations();

    // What the streams carry (StreamCapacity.cpp).
    static ULONG FrameBytes(const StreamRecord* stream);
    static ULONG MillisecondCapacity(const StreamRecord* stream);
    static ULONG MillisecondFramesAt(ULONG rate);
    IsochStreamFormat FormatOf(const StreamRecord* stream) const;
    ULONG RunningCapacity() const;

    // Transfer buffers (TransferBuffers.cpp).
    bool TakeBuffers(StreamRecord* stream);
    void ReleaseBuffers(StreamRecord* stream);
    void EmptyBufferCache();

    // MIDI (UsbMidi.cpp).
    StreamRecord* LastMidiPlaybackStream() const;
    TransferObject* AllocateTransfer(StreamRecord* stream, ULONG dataBytes);
    static void FreeTransfer(TransferObject* transfer);
    static void ReleaseTransfer(TransferObject* transfer);
    NTSTATUS PostMidiRead(StreamRecord* stream, ULONG slot);
    void BuildMidiRead(TransferObject* transfer);
    static NTSTATUS MidiReadCompleted(PDEVICE_OBJECT, PIRP irp, PVOID context);
    static NTSTATUS MidiWriteCompleted(PDEVICE_OBJECT, PIRP irp, PVOID context);
    static void TransferEnded(StreamRecord* stream);

    // Isochronous streams: start and stop (IsochStreams.cpp).
    void ResetStreams();
    void ComputeGeometry();
    StreamRecord* ChooseLeader() const;
    IsochTransfer* AllocateIsochTransfer(StreamRecord* stream, ULONG slot, ULONG countdown);
    static void FreeIsochTransfer(IsochTransfer* transfer);
    bool SubmitIsoch(IsochTransfer* transfer, PIO_COMPLETION_ROUTINE routine, bool newTransfer);
    void CancelTransfers();
    bool WaitForStreams();
    ULONG LaneOf(const StreamRecord* stream) const;
    // Schedule and URBs (IsochSchedule.cpp).
    ULONG FractionalMillisecondFrames();
    ULONG WithinLimit(ULONG frames) const;
    ULONG NextMillisecondFrames();
    void FillSlot(SlotSchedule* slot);
    NTSTATUS UpdateSchedule(StreamRecord* stream, IsochTransfer* transfer, LONG count);
    void BuildIsochUrb(IsochTransfer* transfer);
    // Completions (IsochCompletion.cpp, IsochData.cpp).
    static NTSTATUS LeaderCompleted(PDEVICE_OBJECT, PIRP irp, PVOID context);
    static NTSTATUS FollowerCompleted(PDEVICE_OBJECT, PIRP irp, PVOID context);
    NTSTATUS ProcessTransfer(IsochTransfer* transfer, NTSTATUS irpStatus, LONG count);
    NTSTATUS CheckTransfer(IsochTransfer* transfer, NTSTATUS irpStatus, LONG count);
    bool LeaderKeepsPace(IsochTransfer* transfer, LONG count);
    void FollowLag(LONG lag, ULONG milliseconds);
    void StopForError();
    LONG SlotSequence(ULONG slot);
    void StartFollowers(ULONG slot);
    void StartFollower(StreamRecord* stream, ULONG slot);
    bool ResubmitLeader(IsochTransfer* transfer);
    void EndLeaderTransfer(IsochTransfer* transfer);
    ULONG SentFramesOf(const IsochTransfer* transfer, LONG count);
    void ProcessCapture(IsochTransfer* transfer, bool steady, ULONG sentFrames);
    void ProcessPlayback(IsochTransfer* transfer, bool completed);
    void HandOverCapture(IsochTransfer* transfer, ULONG frames, const UCHAR* data, ULONG sentFrames);
    void MarkError(ULONG flags) { __atomic_fetch_or(&mErrorFlags, flags, __ATOMIC_ACQ_REL); }
    // Under StreamsLock; read without it by clients asking for latencies.
    void SetSafetyLag(LONG lag) { __atomic_store_n(&mSafetyLag, lag, __ATOMIC_RELEASE); }

    KSDEVICE** mHolder;
    IRemoveLockOwner* mRemoveLock;
    KMUTEX mRequestMutex; // serialises synchronous control requests (PASSIVE_LEVEL)
    KEVENT mPaceEvent;    // set by the leading stream's completions
    UCHAR mHighSpeed;
    ULONG mBufferSizeFactor; // transfer buffer = factor x transfer bytes
    ULONG mMaxPacketsPerUrb; // 16 at high speed, 2 at full speed
    UCHAR mRunning;          // the isochronous streams run
    UCHAR mMidiInRunning;
    UCHAR mMidiInStopping;                           // the MIDI reads are being cancelled: they must not be sent again
    PUCHAR mConfigurations[kMaxConfigurations];      // full configuration descriptors, tag "MUSB"
    ULONG mConfigurationLengths[kMaxConfigurations]; // bytes read of each
    ULONG mConfigurationIndex;
    USBD_CONFIGURATION_HANDLE mConfigurationHandle;
    PUCHAR mDeviceDescriptor; // 18 bytes, tag "MUSB"
    USB_BUS_INTERFACE_USBDI_V1 mBusInterface;
    bool mBusInterfaceHeld;
    StreamRecord* mStreams[kMaxStreams]; // guarded by mStreamsLock
    ULONG mStreamCount;
    ULONG mPlaybackStreamCount;
    ULONG mCaptureStreamCount;
    CachedBuffers mBufferCache[kBufferCacheEntries];
    TransferObject* mMidiOutBatch; // the MIDI output transfer being filled
    ULONG mMidiOutFill;            // bytes in it
    MidiInCallback mMidiInCallback;
    PVOID mMidiInContext;
    UCHAR mClockSourceId;
    UCHAR mClockFixed;
    ULONG mClockSelectorId;
    ULONG mClockSourceCount;
    USHORT mClockSourceTerminalTypes[kMaxClockSources];
    UsbOpenParameters mOpenParameters;
    UCHAR mStreamsSelected;
    KSPIN_LOCK mStreamsLock;  // guards the stream table
    USHORT mControlInterface; // low byte of wIndex of clock requests
    // Set by the isochronous streams: their rate and the pace of the leading stream. The rates
    // are read and written atomically: set at PASSIVE_LEVEL, read by every completion.
    ULONG mNominalRate;
    ULONG mMeasuredRate;
    ULONG mMsPerTransfer;           // read by every control request's pacing, set at a start
    LONGLONG mLeaderCompletionTime; // 100 ns, performance counter

    // The isochronous streams. The schedule fields and the frame ring are guarded by
    // StreamsLock; the callbacks and the geometry are set before the transfers go out.
    static constexpr ULONG kFrameRingEntries = 1024;
    IsochCallbacks mCallbacks;
    ULONG mStartOption; // first cycles cover about this many milliseconds
    StreamRecord* mLeader;
    ULONGLONG mSamplePosition; // frames of the leading stream since the start
    ULONG mCarry;              // frames carried between multi-millisecond transfers
    ULONG mRateFraction;       // thousandths of a frame owed
    ULONG mFractionStep;       // thousandths added per millisecond: measured rate mod 1000
    ULONG mMsScheduled;        // bus frames of the slots in flight
    SlotSchedule mSchedule[kStreamTransferBuffers];
    ULONG mBaseFrames;   // 1: transfers of one millisecond
    ULONG mMsFrameLimit; // frames a millisecond carries at most on every stream that runs
    ULONG mFramesPerTransfer;
    ULONG mTransfersInFlight;             // per stream, 7 to 15
    USHORT mFrameRing[kFrameRingEntries]; // frames the leading capture stream got per millisecond
    ULONG mRingWrite;                     // free-running
    ULONG mRingRead;                      // free-running: the next entry a playback millisecond takes
    ULONG mRingSum;                       // of the latest mRingCount entries
    ULONG mRingCount;                     // at most kFrameRingEntries - 1
    LONG mSafetyLag;                      // bus frames; survives restarts
    LONG mFirstCycleShift;                // frames the first cycles move the schedule by; -1: not measured
    LONG mWindowFrames;                   // milliseconds into the window that may lower SafetyLag
    LONG mWindowMax;                      // largest lag of the window
    ULONG mErrorFlags;                    // kIsochPlaybackError | kIsochCaptureError, until handed over
    KSPIN_LOCK mCancelLock;               // the leading transfers' requests while they are cancelled
    PKTHREAD mCancellingThread;
    KSPIN_LOCK mMidiCancelLock; // the MIDI reads' requests while they are cancelled or reset to go again
};
