/*
 * Connects the kernel streaming callbacks of a wave pin to the object behind it and implements
 * what capture and render pins share. CreatePin builds the object for the pin's direction, copies
 * the format and lists the object with its filter; later callbacks fetch it from the pin and
 * forward to it. The shared part keeps the format copy, brings the engine to the format's rate,
 * stamps frames from the master clock and tracks the play and write offsets. Those offsets are
 * read and written here under mStreamLock.
 */
#include "Streaming/WaveFilter/WavePin.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Common/TimeBase.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Engine/StreamHub.h"
#include "Streaming/WaveFilter/CapturePin.h"
#include "Streaming/WaveFilter/RenderPin.h"
#include "Streaming/WaveFilter/WaveFilterFactory.h"
#include "Streaming/WaveFilter/WaveFormats.h"

#include <cstring>

namespace
{
// Attempts at a pin's rate while layout changes slip in between.
constexpr int kLayoutTries = 8;

// Uses the 100 ns unit, so that elapsed time times bytes per second divided by 10000000 gives
// bytes.
LONGLONG Now100ns()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER ticks = KeQueryPerformanceCounter(&frequency);
    return static_cast<LONGLONG>(TicksTo100ns(frequency.QuadPart, ticks.QuadPart));
}

NTSTATUS CreatePin(PKSPIN pin, PIRP)
{
    PKSFILTER filter = KsPinGetParentFilter(pin);
    FilterInstance* instance = FilterInstance::FromFilter(filter);
    WaveFilterFactory* factory = WaveFilterFactory::FromFilter(filter);
    DeviceContext* device = DeviceOfFilter(filter);
    if (!instance || !factory)
        return STATUS_INSUFFICIENT_RESOURCES;
    // Data flowing out of the filter is what the host records, so an OUT pin is a capture pin.
    const bool capture = pin->DataFlow == KSPIN_DATAFLOW_OUT;
    const ULONG first = factory->ChannelOffset();
    const ULONG count = factory->Request().ChannelCount;
    WavePin* made;
    NTSTATUS status;
    if (capture)
    {
        CapturePin* object;
        status = AttachPinObject(pin, &object, pin, instance, device, first, count);
        made = object;
    }
    else
    {
        RenderPin* object;
        status = AttachPinObject(pin, &object, pin, instance, device, first, count,
                                 factory->RoleOf(pin->Id) == WavePinRole::SpdifStream);
        made = object;
    }
    if (!NT_SUCCESS(status))
        return status;
    // The format is copied before the pin is listed, so a pin found through the filter already has
    // one. If either step fails, the context is cleared so that the pin no longer leads to the
    // object.
    if (!NT_SUCCESS(made->RenewFormat()) || !instance->AddPin(made, capture))
    {
        // Nothing listed: the bag frees the object with the pin.
        pin->Context = nullptr;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

NTSTATUS ClosePin(PKSPIN pin, PIRP)
{
    // A pin without an object has nothing to take off the list and still closes successfully.
    if (WavePin* object = WavePin::FromPin(pin))
        object->Close();
    return STATUS_SUCCESS;
}

NTSTATUS ProcessPin(PKSPIN pin)
{
    WavePin* object = WavePin::FromPin(pin);
    return object ? object->Process() : STATUS_UNSUCCESSFUL;
}

void ResetPin(PKSPIN pin)
{
    if (WavePin* object = WavePin::FromPin(pin))
        object->Reset();
}

NTSTATUS SetPinState(PKSPIN pin, KSSTATE to, KSSTATE from)
{
    WavePin* object = WavePin::FromPin(pin);
    return object ? object->SetDeviceState(to, from) : STATUS_UNSUCCESSFUL;
}

NTSTATUS GetPositionProperty(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    WavePin* object = WavePin::FromPin(KsGetPinFromIrp(irp));
    if (!object)
        return STATUS_UNSUCCESSFUL;
    object->GetPosition(static_cast<KSAUDIO_POSITION*>(data));
    // Tells the I/O manager how many bytes of the position to hand back to the caller.
    irp->IoStatus.Information = sizeof(KSAUDIO_POSITION);
    return STATUS_SUCCESS;
}

NTSTATUS SetPositionProperty(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    WavePin* object = WavePin::FromPin(KsGetPinFromIrp(irp));
    if (!object)
        return STATUS_UNSUCCESSFUL;
    object->SetPosition(*static_cast<const KSAUDIO_POSITION*>(data));
    return STATUS_SUCCESS;
}

// MinData makes the framework refuse shorter buffers, which is why the two handlers cast the data
// without a length check.
const KSPROPERTY_ITEM kAudioItems[] = {
    {.PropertyId = KSPROPERTY_AUDIO_POSITION,
     .GetPropertyHandler = GetPositionProperty,
     .MinProperty = sizeof(KSPROPERTY),
     .MinData = sizeof(KSAUDIO_POSITION),
     .SetPropertyHandler = SetPositionProperty},
};
const KSPROPERTY_SET kPinPropertySets[] = {{&KSPROPSETID_Audio, 1, kAudioItems}};
}

// The entries are positional, so their order must follow KSPIN_DISPATCH. The four nulls are
// connect, disconnect, clock and allocator. The two tables differ only in their SetDataFormat
// handler.
const KSPIN_DISPATCH CapturePinDispatch = {CreatePin,   ClosePin, ProcessPin, ResetPin, CaptureSetDataFormat,
                                           SetPinState, nullptr,  nullptr,    nullptr,  nullptr};
const KSPIN_DISPATCH RenderPinDispatch = {CreatePin,   ClosePin, ProcessPin, ResetPin, RenderSetDataFormat,
                                          SetPinState, nullptr,  nullptr,    nullptr,  nullptr};
const KSAUTOMATION_TABLE WavePinAutomation = {
    .PropertySetsCount = 1,
    .PropertyItemSize = sizeof(KSPROPERTY_ITEM),
    .PropertySets = kPinPropertySets,
};

WavePin::WavePin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG firstChannel, ULONG channelCount,
                 bool capture)
    : PinBase(pin, filter, device), mCapture(capture), mFirstChannel(firstChannel), mChannelCount(channelCount)
{
    if (device)
        mOsVersion = device->GetOsVersion();
}

// Copies from the pin's current connection format. On failure the earlier copy and its length stay
// untouched, because nothing is written before the length is known.
NTSTATUS WavePin::RenewFormat()
{
    const WAVEFORMATEX* wave;
    ULONG bytes = FormatCopyBytes(mPin->ConnectionFormat, &wave);
    if (!bytes)
        return STATUS_NO_MATCH;
    std::memcpy(mFormat, wave, bytes);
    mFormatBytes = bytes;
    return STATUS_SUCCESS;
}

NTSTATUS WavePin::TakeFormatRate(StreamLayout* layout)
{
    AudioDeviceBase* hardware = Hardware();
    StreamHub* hub = Hub();
    if (!hardware || !hub || !Format())
        return STATUS_UNSUCCESSFUL;
    // Both steps are taken again while a layout change slips in between them.
    for (int attempt = 0; attempt < kLayoutTries; ++attempt)
    {
        hub->GetLayout(layout);
        ULONG layoutId;
        // Picks the entry of the hardware's rates nearest to the format's rate. The index has a
        // meaning only within the layout it was read for, so a different id or an index beyond the
        // table starts the attempt again.
        const ULONG index = hardware->GetNearestRateIndex(Format()->nSamplesPerSec, &layoutId);
        if (layoutId != layout->LayoutId || index >= layout->RateCount)
            continue;
        const ULONG rate = hub->SetRate(&layoutId, index);
        if (layoutId != layout->LayoutId)
            continue;
        // Success means that the hub reports the very rate asked for. If index 0 stands for 44100
        // and the hub answers 48000, the call fails.
        return rate == layout->Rates[index] ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    return STATUS_UNSUCCESSFUL;
}

AudioDeviceBase* WavePin::Hardware() const
{
    return mDevice ? static_cast<AudioDeviceBase*>(mDevice->Hardware()) : nullptr;
}

StreamHub* WavePin::Hub() const
{
    return mDevice ? static_cast<StreamHub*>(mDevice->Streams()) : nullptr;
}

ULONG WavePin::BytesPerSample() const
{
    // Rounds up to whole bytes: 16 bits give 2, 20 bits give 3. Zero means there is no format yet.
    return Format() ? (Format()->wBitsPerSample + 7u) / 8u : 0;
}

NTSTATUS WavePin::ReleaseStatus() const
{
    // Depends on the order of the state values: every state after Started counts as disconnected.
    return mDevice && mDevice->State() > Started ? STATUS_DEVICE_NOT_CONNECTED : STATUS_SUCCESS;
}

void WavePin::CompleteClone(PKSSTREAM_POINTER clone, NTSTATUS status)
{
    // The status must be set while the clone still exists; deleting it gives up its hold on the
    // frame, and the pointer must not be used afterwards.
    if (!NT_SUCCESS(status))
        KsStreamPointerSetStatusCode(clone, status);
    KsStreamPointerDelete(clone);
}

void WavePin::Stamp(PKSSTREAM_HEADER header)
{
    header->Duration = 0;
    // A fraction of 1/1 means the time is counted directly in 100 ns units.
    header->PresentationTime.Numerator = 1;
    header->PresentationTime.Denominator = 1;
    if (mClock)
    {
        header->PresentationTime.Time = mClock->GetTime();
        header->OptionsFlags |= KSSTREAM_HEADER_OPTIONSF_TIMEVALID | KSSTREAM_HEADER_OPTIONSF_DURATIONVALID;
    }
    else
    {
        header->PresentationTime.Time = 0;
    }
}

void WavePin::TakeClock()
{
    // A clock already held is kept, so repeated calls take one reference and ReleaseClock gives
    // back one.
    if (!mClock && !NT_SUCCESS(KsPinGetReferenceClockInterface(mPin, &mClock)))
        mClock = nullptr; // a pin without a master clock stamps no time
}

void WavePin::ReleaseClock()
{
    if (mClock)
    {
        mClock->Release();
        // Cleared so that a second release does nothing and TakeClock can fetch a clock again.
        mClock = nullptr;
    }
}

void WavePin::Reset()
{
    // Runs before the lock is taken, so ReleaseFrames is not called with mStreamLock held.
    ReleaseFrames();
    SpinLockGuard guard(mStreamLock);
    mPlayOffset = 0;
    mWriteOffset = 0;
}

void WavePin::Close()
{
    // Only takes the pin off its filter's list; the object itself is not freed here.
    mFilter->RemovePin(this, mCapture);
}

void WavePin::GetPosition(KSAUDIO_POSITION* position)
{
    SpinLockGuard guard(mStreamLock);
    position->PlayOffset = mPlayOffset;
    position->WriteOffset = mWriteOffset;
    // While the device is not started no capture moves the position on: it is estimated from
    // the time since the last one, never beyond what was handed out.
    if (mCapture && mDevice && !mDevice->IsStarted() && Format())
    {
        const LONGLONG elapsed = Now100ns() - mLastPositionTime;
        // A negative difference would turn into a huge number in the unsigned arithmetic below.
        if (elapsed > 0)
        {
            // At 192000 bytes a second, 10 ms are 100000 units and add 1920 bytes. Only the
            // reported position grows; mPlayOffset stays, so each query estimates afresh from the
            // same base.
            const ULONGLONG grown =
                mPlayOffset + static_cast<ULONGLONG>(elapsed) * Format()->nAvgBytesPerSec / 10000000ull;
            position->PlayOffset = grown < mWriteOffset ? grown : mWriteOffset;
        }
    }
}

void WavePin::SetPosition(const KSAUDIO_POSITION& position)
{
    SpinLockGuard guard(mStreamLock);
    // Restarts the time base of the estimate in GetPosition, so time before this call is not added
    // to the new offset.
    mLastPositionTime = Now100ns();
    mPlayOffset = position.PlayOffset;
    mWriteOffset = position.WriteOffset;
    // The write offset is rounded down to whole blocks: 1001 with 4-byte blocks becomes 1000. The
    // test for a zero block keeps the remainder from dividing by zero.
    if (Format() && Format()->nBlockAlign)
        mWriteOffset -= mWriteOffset % Format()->nBlockAlign;
}
