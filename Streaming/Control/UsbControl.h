#pragma once
// The driver's model of the USB device itself: it opens the device through the transport,
// starts, stops and restarts the isochronous streams, sets and reads the rate and clock state
// through the device's clock entities, runs the MIDI output pump and delivers MIDI input,
// forwards raw class requests, and keeps one tuning value per device and USB port in the
// registry. It owns the audio engine, the MIDI engine and the transport; the device model
// that owns it reaches the hardware only through it.
//
// Every request that changes the device runs at PASSIVE_LEVEL under one kernel mutex.
// Requests made above PASSIVE_LEVEL (engine callbacks, completions, the MIDI pump) go to a
// queue that one work item at a time drains in order, holding the device's remove lock.
#include "Streaming/Control/CaptureAssembler.h"
#include "Streaming/Control/MidiPortCredit.h"
#include "Streaming/Device/DpcTimer.h"
#include "Streaming/Engine/AudioEngine.h"
#include "Streaming/Midi/MidiEngine.h"
#include "Streaming/Usb/UsbTransport.h"

class DeviceContext;

// What the USB control layer asks of the device model that owns it.
class IUsbControlOwner
{
public:
    virtual bool IsExternalClock() = 0;
    // The selected clock source, counted from the device's first clock source entity.
    virtual ULONG SelectedClockIndex() = 0;
    // How many milliseconds the streams' first cycles (silence, no audio handed over) last.
    virtual ULONG StreamStartOption() = 0;
    // The transport's open parameters for this device.
    virtual void GetTransportDefaults(UsbOpenParameters* parameters) = 0;
    // The device's first hardware id ("USB\VID_...&PID_..."), for settings of older drivers.
    virtual NTSTATUS GetHardwareId(PWSTR buffer, ULONG characters) = 0;

protected:
    ~IUsbControlOwner() = default;
};

// The clock sources of a device: how many the driver offers, and what feeds each (0 the
// device's own clock, else the terminal type of the input an external clock comes in by,
// UsbTransport::ClockSourceTerminalType).
struct ClockSourceList
{
    ULONG Count;
    USHORT TerminalTypes[UsbTransport::kMaxClockSources];
    bool RateClock; // the device has a clock source entity the rate is set on
};

// Answers of RequestStreamState.
enum StreamRequestResult : LONG
{
    StreamRequestDone = 0,
    StreamRequestNothingToDo = 1,
    StreamRequestAlreadyQueued = 2,
    StreamRequestTooSoon = 3,
    StreamRequestQueued = 4,
    StreamRequestFailed = -1,
};

enum StreamMode : ULONG
{
    StreamStop = 0,
    StreamStart = 1,
    StreamRestart = 2,
};

class UsbControl final : public IEngineOwner, public IMidiPipes
{
public:
    static constexpr ULONG kDefaultSafetyValue = 3;

    // `holder`: the device context's KSDEVICE field. Neither `owner` nor `midiDevice` is used
    // before the constructor returns.
    UsbControl(KSDEVICE** holder, IUsbControlOwner* owner, IMidiDevice* midiDevice);
    // PASSIVE_LEVEL, after Stop: frees the capture tables and the credits.
    ~UsbControl();
    UsbControl(const UsbControl&) = delete;
    UsbControl& operator=(const UsbControl&) = delete;

    // IEngineOwner. SetSampleRate and SetStreaming may come at DISPATCH_LEVEL; they are then
    // queued and answer at once (a queued rate write answers 0).
    bool IsStreaming() override;
    void SetStreamLayout(const StreamLayout& layout) override;
    LONG SetSampleRate(ULONG layoutId, ULONG rateIndex) override;
    void SetStreaming(ULONG mode) override;
    ULONG GetMaxPacketFrames(ULONG rate) override;
    ULONG GetSafetyValue() override;

    // IMidiPipes. Any IRQL up to DISPATCH_LEVEL.
    bool IsMidiOpen() override;
    void SetMidiOutputLayout(const MidiLayout& layout) override;
    void RequestMidi(ULONG value) override;

    // The device model's calls, at PASSIVE_LEVEL unless said otherwise.
    // Reads the persisted safety value (needs the device descriptor and the USB port).
    NTSTATUS Start(PCM_RESOURCE_LIST resources);
    // Stops streams and MIDI with force and closes the transport; Open may follow. With
    // StopHardwareGone the MIDI engine also drops its unsent SysEx. Safe when not open.
    void Stop(ULONG reason);
    // Configures the device; restarts what ran before the last Stop. Safe when open.
    NTSTATUS Open();
    // Mode StreamStop, StreamStart or StreamRestart; any IRQL (above PASSIVE_LEVEL queued).
    LONG RequestStreamState(ULONG mode, bool force);
    // The clock source's valid flag and, when valid, its rate; the last request's status.
    NTSTATUS GetClockState(bool* valid, ULONG* rate);
    // The clock sources the driver can choose, as the last open or stop left them: the device's
    // own, and a second one (an external clock) when its selector can switch to it. Read whole
    // at any IRQL while the device opens or stops: never half of one and half of the other.
    ClockSourceList ClockSources() const;
    ULONG ClockSourceCount() const { return ClockSources().Count; }
    // Whether the device's audio streams move frames as `layout`'s channel groups lay them out,
    // have a clock to set their rate on and carry a millisecond of one of its rates at least;
    // names what they do not in the log. PASSIVE_LEVEL, after Open.
    NTSTATUS CheckStreams(const StreamLayout& layout);
    // Whether a rate can be set on the device and its streams carry it. PASSIVE_LEVEL.
    bool CanTakeRate(ULONG rate);
    // For a device that did not take the rate written to it: the rate its clock says it runs
    // at becomes the one recorded (nothing is written for it); 0 when the clock does not say.
    // PASSIVE_LEVEL.
    ULONG AdoptDeviceRate();
    // Points the device's clock selector at source `index` (0 the device's own); PASSIVE_LEVEL.
    // STATUS_UNSUCCESSFUL while the device is not open or for a source it does not have.
    NTSTATUS SelectClockSource(ULONG index);
    // The device's rate while it streams on an external clock, otherwise the engine's.
    ULONG GetCurrentRate();
    NTSTATUS GetSampleRateRanges(PVOID buffer, ULONG* length);
    // True when not streaming; otherwise *rate is the rate the device was set to.
    bool GetStreamingState(ULONG* rate);
    NTSTATUS GetStreamKinds(bool* audio, bool* midi);
    // Frames between the device and the engine's clients at `rate`: *first includes the
    // queue the transport's safety lag makes clients write ahead by.
    void GetTransportLatency(ULONG rate, ULONG* first, ULONG* second);
    void SetSafetyValue(ULONG value) { mSafetyValue = value; }
    NTSTATUS Suspend();
    NTSTATUS Resume();
    bool IsHighSpeed() const { return mTransport.IsHighSpeed(); }
    ULONGLONG GetSamplePosition() const { return mTransport.GetSamplePosition(); }
    // 0 when the device descriptor cannot be read.
    ULONG GetVendorId();
    ULONG GetProductId();
    // The DeviceRequest property: `property` holds the property header, the selector (4096)
    // and a 12-byte class-interface request block whose length must fit `dataLength`.
    NTSTATUS GetDeviceRequest(const UCHAR* property, PVOID data, ULONG dataLength);
    NTSTATUS SetDeviceRequest(const UCHAR* property, PVOID data, ULONG dataLength);
    // bcdDevice "abcd": with digitOrder major ab, minor c, build d; else major a, minor bc.
    NTSTATUS GetFirmwareVersion(bool digitOrder, ULONG* major, ULONG* minor, ULONG* build, ULONG* zero);

    AudioEngine* GetAudioEngine() { return &mEngine; }
    MidiEngine* GetMidiEngine() { return &mMidi; }
    UsbTransport* GetTransport() { return &mTransport; }

private:
    enum MidiState : LONG
    {
        MidiClosing = 0,
        MidiClosed = 1,
        MidiOpening = 2,
        MidiOpen = 3,
    };
    enum class RequestKind : UCHAR
    {
        Stream,     // A: mode
        SampleRate, // A: layout id, B: rate index
        Streaming,  // A: mode
        Midi,       // carries out the MIDI state asked for
    };
    struct Request
    {
        RequestKind Kind;
        ULONG A;
        ULONG B;
    };
    static constexpr ULONG kRequestSlots = 16;

    DeviceContext* Context() const;
    void LockControl();
    void UnlockControl();
    // Read without the control lock (stream requests queued above PASSIVE_LEVEL, layouts);
    // written under it.
    bool IsOpened() const { return __atomic_load_n(&mOpened, __ATOMIC_ACQUIRE) != 0; }
    void SetOpened(bool opened) { __atomic_store_n(&mOpened, static_cast<UCHAR>(opened ? 1 : 0), __ATOMIC_RELEASE); }
    // A copy of the device descriptor (read on first use); *read false when it cannot be read.
    USB_DEVICE_DESCRIPTOR DeviceDescriptor(bool* read);
    // Takes what the transport found of the clock entities (after it opened or closed), under
    // the control lock.
    void PublishClockSources();

    // Deferred requests (UsbControlRequests.cpp).
    bool Defer(RequestKind kind, ULONG a, ULONG b);
    static void DrainRequests(DeviceContext* context, PVOID arguments);
    void RunRequest(const Request& request, bool started);
    void StopWhenStartIsOldEnough();

    // Streams (UsbControlStreams.cpp).
    LONG RequestStreamStateLocked(ULONG mode, bool force);
    LONG StartLocked(bool restart);
    NTSTATUS StartStreams(ULONG rate, ULONG positionOffset, bool restart);
    void StopStreams(bool force);
    NTSTATUS SetSampleRateLocked(ULONG rateIndex);
    static void OnCapture(PVOID context, ULONG startFrame, ULONG frames, ULONG group, const UCHAR* data, ULONG flags,
                          ULONG sentFrames, LONG safetyLag);
    static void OnStreamError(PVOID context);

    // MIDI (UsbControlMidi.cpp).
    void SetMidi(bool open, bool keepState);
    void SetMidiLocked(bool open, bool keepState);
    NTSTATUS StartMidi();
    void StopMidi();
    void FreeCredits();
    static void PumpTick(PVOID context);
    void Pump();
    static void OnMidiIn(PVOID context, ULONG cable, const UCHAR* packets, ULONG length);

    // The persisted safety value (SafetyValueStore.cpp).
    void BuildRegistryNames();
    void LoadSafetyValue();
    void SaveSafetyValue();

    KSDEVICE** const mHolder;
    IUsbControlOwner* const mOwner;
    UCHAR mOpened = 0;
    // ClockSourceList packed in one word: the count in bits 0 to 7, RateClock in bit 8, the
    // terminal types in bits 16 to 31 and 32 to 47. Written under the control lock, read at
    // any time.
    ULONGLONG mClockSources = 1;
    UCHAR mForceRateWrite = 1; // the next rate set writes the device even if unchanged
    AudioEngine mEngine;
    StreamLayout mLayout = {};          // LayoutId kNoLayoutId until set
    UCHAR mStreaming = 0;               // the audio streams run (kept over a forced stop)
    volatile LONG mFlagNextCapture = 0; // the next capture block follows a restart
    LONGLONG mLastStartTime = 0;        // interrupt time (100 ns)
    volatile LONG mStopQueued = 0;
    volatile LONG mStartQueued = 0;
    volatile LONG mRestartQueued = 0;
    ULONG mPositionOffset = 0; // frames, of the rate the streams run at
    MidiEngine mMidi;
    ULONG mInputTimeOffset = 20000; // 100 ns taken off MIDI input time stamps
    ULONG mOutputLookAhead = 20000; // 100 ns the pump looks ahead for due events
    WCHAR mTopologyText[256] = {};  // the safety value's name
    WCHAR mDeviceKeyPath[256] = {}; // the safety value's key
    MidiLayout mMidiOutLayout = {kNoMidiLayout, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr};
    volatile LONG mMidiState = MidiClosed;
    CaptureAssembler mCapture;
    DpcTimer mPumpTimer;
    volatile LONG mPumpActive = 0;
    KMUTEX mControlMutex;
    KEVENT mPumpIdle;                   // signalled while no pump tick runs
    KEVENT mStopping;                   // signalled from a stop until the next open: ends a retry's pause
    MidiPortCredit* mCredits = nullptr; // one per output port (tag "Trpt")
    ULONG mNextPort = 0;                // the port the pump served last
    UsbTransport mTransport;
    ULONG mSafetyValue = kDefaultSafetyValue;
    UCHAR mStarted = 0;
    UCHAR mSuspended = 0;
    UCHAR mResumePending = 0;
    // Deferred requests, oldest first; mDraining while a work item drains them.
    KSPIN_LOCK mRequestLock;
    Request mRequests[kRequestSlots] = {};
    ULONG mRequestHead = 0;
    ULONG mRequestCount = 0;
    UCHAR mDraining = 0;
};
