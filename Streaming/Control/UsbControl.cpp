// The USB control layer's life (start, open, stop) and its requests to the device that are
// not streams or MIDI: clock state, rate ranges, class requests, identity and latencies.
#include "Streaming/Control/UsbControl.h"

#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Device/DeviceState.h"

namespace
{
constexpr UCHAR kClockSourceEntity = 41; // the device's first clock source
constexpr UCHAR kClockInterface = 1;
constexpr UCHAR kSamplingFrequencyControl = 1;
constexpr UCHAR kClockValidControl = 2;
constexpr ULONG kDeviceRequestSelector = 4096;
constexpr ULONG kSelectorOffset = 24;     // after the property header
constexpr ULONG kRequestBlockOffset = 28; // after the selector
constexpr ULONG kRequestLengthOffset = 8; // within the request block

ULONG ReadU32(const UCHAR* bytes)
{
    ULONG value;
    RtlCopyMemory(&value, bytes, sizeof value);
    return value;
}

// Checks a DeviceRequest property and finds its request block; the same for both directions.
NTSTATUS FindDeviceRequestBlock(const UCHAR* property, PVOID data, ULONG dataLength, const UCHAR** block)
{
    if (!property || !data)
        return STATUS_INVALID_PARAMETER;
    if (ReadU32(property + kSelectorOffset) != kDeviceRequestSelector)
        return STATUS_UNSUCCESSFUL;
    *block = property + kRequestBlockOffset;
    // The length comes from the caller's block: it must not reach past the caller's data.
    if (ReadU32(*block + kRequestLengthOffset) > dataLength)
        return STATUS_BUFFER_TOO_SMALL;
    return STATUS_SUCCESS;
}
}

UsbControl::UsbControl(KSDEVICE** holder, IUsbControlOwner* owner, IMidiDevice* midiDevice)
    : mHolder(holder), mOwner(owner), mEngine(this), mMidi(this, midiDevice),
      mTransport(holder, DeviceContext::FromHolder(holder))
{
    mLayout.LayoutId = kNoLayoutId;
    KeInitializeMutex(&mControlMutex, 0);
    KeInitializeEvent(&mPumpIdle, NotificationEvent, TRUE);
    KeInitializeEvent(&mStopping, NotificationEvent, FALSE);
    KeInitializeSpinLock(&mRequestLock);
    mPumpTimer.Init(holder, PumpTick, this);
}

UsbControl::~UsbControl()
{
    mPumpTimer.Stop();
    FreeCredits();
}

DeviceContext* UsbControl::Context() const
{
    return DeviceContext::FromHolder(mHolder);
}

void UsbControl::LockControl()
{
    KeWaitForSingleObject(&mControlMutex, Executive, KernelMode, FALSE, nullptr);
}

void UsbControl::UnlockControl()
{
    KeReleaseMutex(&mControlMutex, FALSE);
}

bool UsbControl::IsStreaming()
{
    return __atomic_load_n(&mStreaming, __ATOMIC_ACQUIRE) != 0;
}

ULONG UsbControl::GetMaxPacketFrames(ULONG rate)
{
    return rate / 1000 * 2 + 8;
}

ULONG UsbControl::GetSafetyValue()
{
    return mSafetyValue;
}

NTSTATUS UsbControl::Start(PCM_RESOURCE_LIST)
{
    LoadSafetyValue();
    mStarted = 1;
    return STATUS_SUCCESS;
}

NTSTATUS UsbControl::Open()
{
    LockControl();
    NTSTATUS status = STATUS_SUCCESS;
    if (!IsOpened())
    {
        KeClearEvent(&mStopping);
        mForceRateWrite = 1;
        UsbOpenParameters parameters{};
        mOwner->GetTransportDefaults(&parameters);
        status = mTransport.Open(parameters);
        PublishClockSources();
        SetOpened(NT_SUCCESS(status));
        if (IsOpened())
        {
            // What ran before the device was stopped (a power cycle) runs again.
            if (IsStreaming())
            {
                InterlockedExchange(&mFlagNextCapture, 1);
                RequestStreamStateLocked(StreamRestart, /*force*/ false);
            }
            LONG midi = ReadAcquire(&mMidiState);
            if (midi == MidiOpening || midi == MidiOpen)
                InterlockedExchange(&mMidiState, NT_SUCCESS(StartMidi()) ? MidiOpen : MidiClosed);
        }
    }
    UnlockControl();
    return status;
}

void UsbControl::Stop(ULONG reason)
{
    // A stop asked again after a pause must not hold the device's stop or removal for that
    // pause (nor, on a stepped clock, until the clock moves).
    KeSetEvent(&mStopping, 0, FALSE);
    LockControl();
    if (IsOpened())
    {
        if (IsStreaming())
            StopStreams(true);
        SetMidiLocked(/*open*/ false, /*keepState*/ true);
        SetOpened(false);
        mTransport.Close();
        PublishClockSources();
    }
    UnlockControl();
    if (reason == StopHardwareGone)
        mMidi.FlushSysEx();
}

void UsbControl::PublishClockSources()
{
    ULONGLONG count = mTransport.ClockSelectorId() && mTransport.ClockSourceCount() > 1 ? 2 : 1;
    ULONGLONG packed = count | (mTransport.ClockSourceId() ? 0x100u : 0u);
    for (ULONG i = 0; i < UsbTransport::kMaxClockSources; ++i)
        packed |= static_cast<ULONGLONG>(mTransport.ClockSourceTerminalType(i)) << (16 + 16 * i);
    __atomic_store_n(&mClockSources, packed, __ATOMIC_RELEASE);
}

ClockSourceList UsbControl::ClockSources() const
{
    ULONGLONG packed = __atomic_load_n(&mClockSources, __ATOMIC_ACQUIRE);
    ClockSourceList list{static_cast<ULONG>(packed & 0xFF), {}, (packed & 0x100) != 0};
    for (ULONG i = 0; i < UsbTransport::kMaxClockSources; ++i)
        list.TerminalTypes[i] = static_cast<USHORT>(packed >> (16 + 16 * i));
    return list;
}

NTSTATUS UsbControl::SelectClockSource(ULONG index)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return STATUS_UNSUCCESSFUL;
    LockControl();
    // The selector's inputs count from 1, in the order of the sources.
    NTSTATUS status = IsOpened() && index < ClockSourceCount()
                          ? mTransport.SetClockSelector(static_cast<UCHAR>(index + 1))
                          : STATUS_UNSUCCESSFUL;
    // Back on its own clock the device runs at the rate it was last set to, not at the external
    // clock's that streams took meanwhile: the next rate set writes it.
    if (index == 0 && NT_SUCCESS(status))
        mForceRateWrite = 1;
    UnlockControl();
    return status;
}

NTSTATUS UsbControl::GetClockState(bool* valid, ULONG* rate)
{
    auto index = static_cast<USHORT>((kClockSourceEntity + mOwner->SelectedClockIndex()) << 8 | kClockInterface);
    UCHAR validByte = 0;
    NTSTATUS status = mTransport.ClockRequestGet(kClockValidControl, index, &validByte, sizeof validByte);
    *valid = NT_SUCCESS(status) && validByte != 0;
    *rate = 0;
    if (*valid)
    {
        ULONG reading = 0;
        status = mTransport.ClockRequestGet(kSamplingFrequencyControl, index, &reading, sizeof reading);
        if (NT_SUCCESS(status))
            *rate = reading;
    }
    return status;
}

ULONG UsbControl::GetCurrentRate()
{
    if (IsStreaming() && mOwner->IsExternalClock())
    {
        // An external clock that cannot be read (lost, or the device going) has no rate: the
        // streams still run at the engine's, and a rate of 0 is no device's.
        bool valid;
        ULONG rate;
        if (NT_SUCCESS(GetClockState(&valid, &rate)) && valid && rate)
            return rate;
    }
    ULONG layoutId, index;
    return mEngine.GetRate(&layoutId, &index);
}

NTSTATUS UsbControl::GetSampleRateRanges(PVOID buffer, ULONG* length)
{
    return mTransport.GetSampleRateRanges(buffer, length);
}

bool UsbControl::GetStreamingState(ULONG* rate)
{
    // While streaming, the rate the device was set to is the rate it runs at.
    *rate = IsStreaming() ? mTransport.NominalRate() : 0;
    return !IsStreaming();
}

NTSTATUS UsbControl::GetStreamKinds(bool* audio, bool* midi)
{
    *audio = false;
    *midi = false;
    if (!IsOpened())
        return STATUS_UNSUCCESSFUL;
    mTransport.GetStreamKinds(audio, midi);
    return STATUS_SUCCESS;
}

void UsbControl::GetTransportLatency(ULONG rate, ULONG* first, ULONG* second)
{
    // The engine's copy of the layout, read under its lock: a start that applies another
    // layout may replace this layer's own meanwhile.
    StreamLayout layout;
    mEngine.GetLayout(&layout);
    ULONG perRate = rate / 1000 + 2;
    ULONG index;
    if (layout.RateCount && FindRate(layout, rate, &index))
        perRate = layout.PositionOffsets[index];
    ULONG side = perRate + perRate / 2;
    // Clients write the rate's position offset further ahead for each bus frame of the
    // transport's safety lag (OnCapture): that is the queue the latency holds, not the stored
    // tuning value, which nothing in the streaming follows.
    LONG lag = mTransport.SafetyLag();
    ULONG queued = lag > 0 ? static_cast<ULONG>(lag) : 0;
    *first = perRate * queued + side;
    *second = side;
}

NTSTATUS UsbControl::Suspend()
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return STATUS_UNSUCCESSFUL;
    LockControl();
    mSuspended = 1;
    if (IsStreaming())
    {
        // However recently they started: a suspended device streams nothing, and the resume
        // starts them again.
        mResumePending = 1;
        StopStreams(/*force*/ false);
        __atomic_store_n(&mStreaming, 0, __ATOMIC_RELEASE);
    }
    UnlockControl();
    return STATUS_SUCCESS;
}

NTSTATUS UsbControl::Resume()
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return STATUS_UNSUCCESSFUL;
    LockControl();
    mSuspended = 0;
    if (mResumePending)
    {
        mResumePending = 0;
        RequestStreamStateLocked(StreamStart, /*force*/ false);
    }
    UnlockControl();
    return STATUS_SUCCESS;
}

// The device descriptor is read, and freed when the device closes, under the control lock:
// a client asking for the device's identity meanwhile gets the one or waits for the other.
USB_DEVICE_DESCRIPTOR UsbControl::DeviceDescriptor(bool* read)
{
    LockControl();
    const USB_DEVICE_DESCRIPTOR* descriptor = mTransport.GetDeviceDescriptor();
    USB_DEVICE_DESCRIPTOR copy{};
    *read = descriptor != nullptr;
    if (descriptor)
        copy = *descriptor;
    UnlockControl();
    return copy;
}

ULONG UsbControl::GetVendorId()
{
    bool read;
    return DeviceDescriptor(&read).idVendor;
}

ULONG UsbControl::GetProductId()
{
    bool read;
    return DeviceDescriptor(&read).idProduct;
}

NTSTATUS UsbControl::GetDeviceRequest(const UCHAR* property, PVOID data, ULONG dataLength)
{
    const UCHAR* block = nullptr;
    NTSTATUS status = FindDeviceRequestBlock(property, data, dataLength, &block);
    if (!NT_SUCCESS(status))
        return status;
    return mTransport.ClassInterfaceRequest(kUsbRequestDeviceToHost, block, data);
}

NTSTATUS UsbControl::SetDeviceRequest(const UCHAR* property, PVOID data, ULONG dataLength)
{
    const UCHAR* block = nullptr;
    NTSTATUS status = FindDeviceRequestBlock(property, data, dataLength, &block);
    if (!NT_SUCCESS(status))
        return status;
    return mTransport.ClassInterfaceRequest(kUsbRequestHostToDevice, block, data);
}

NTSTATUS UsbControl::GetFirmwareVersion(bool digitOrder, ULONG* major, ULONG* minor, ULONG* build, ULONG* zero)
{
    *major = *minor = *build = *zero = 0;
    bool read;
    const USB_DEVICE_DESCRIPTOR descriptor = DeviceDescriptor(&read);
    if (!read)
        return STATUS_UNSUCCESSFUL;
    ULONG bcd = descriptor.bcdDevice;
    ULONG a = bcd >> 12 & 0xF, b = bcd >> 8 & 0xF, c = bcd >> 4 & 0xF, d = bcd & 0xF;
    *major = digitOrder ? 10 * a + b : a;
    *minor = digitOrder ? c : 10 * b + c;
    *build = d;
    return STATUS_SUCCESS;
}
