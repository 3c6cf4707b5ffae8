#include "Streaming/AudioDevice/AudioDevice.h"

#include "Streaming/AudioDevice/ProductTables.h"
#include "Streaming/Device/DeviceContext.h"

namespace
{
constexpr ULONG kStartupTag = PoolTag("QuHd");
constexpr ULONG kRangesBytes = 14; // wNumSubRanges and one {min, max, resolution}
constexpr ULONG kStartupDelayMs = 15;

struct StartupWork
{
    PIO_WORKITEM Item;
    AudioDevice* Device;
    DeviceContext* Context;
};

// The four characters as one number, the first in the high byte.
constexpr ULONG FourCharacters(const char (&text)[5])
{
    return static_cast<ULONG>(static_cast<UCHAR>(text[0])) << 24 |
           static_cast<ULONG>(static_cast<UCHAR>(text[1])) << 16 |
           static_cast<ULONG>(static_cast<UCHAR>(text[2])) << 8 | static_cast<UCHAR>(text[3]);
}
}

ULONG LayoutForRateRanges(const UCHAR* ranges, ULONG length)
{
    if (length != kRangesBytes || (ranges[0] | ranges[1] << 8) != 1)
        return Product::kAllRatesLayout;
    ULONG minimum = static_cast<ULONG>(ranges[2]) | static_cast<ULONG>(ranges[3]) << 8 |
                    static_cast<ULONG>(ranges[4]) << 16 | static_cast<ULONG>(ranges[5]) << 24;
    return Product::LayoutForRate(minimum);
}

AudioDevice::AudioDevice(KSDEVICE** holder, PCWSTR registryPath)
    : AudioDeviceBase(holder, registryPath), mControl(holder, this, this)
{
    KeInitializeEvent(&mStopped, NotificationEvent, TRUE);
    // Without its queue the output port takes nothing; the rest of the device works.
    mControl.GetMidiEngine()->Initialize();
}

AudioDevice::~AudioDevice() = default;

ULONG AudioDevice::StreamStartOption()
{
    return Product::kStreamStartOption;
}

void AudioDevice::GetTransportDefaults(UsbOpenParameters* parameters)
{
    Product::FillTransportDefaults(parameters);
}

NTSTATUS AudioDevice::GetHardwareId(PWSTR buffer, ULONG characters)
{
    return RtlStringCchPrintfW(buffer, characters, u"USB\\VID_%04X&PID_%04X", Product::kVendorId, Product::kProductId);
}

LONG AudioDevice::GetClockSourceInfo(ClockSourceInfo* info)
{
    LONG source = AudioDeviceBase::GetClockSourceInfo(info);
    RtlCopyMemory(info->Name, Product::kClockSourceName, sizeof Product::kClockSourceName);
    return source;
}

bool AudioDevice::ClockSourceType(ULONG index, ULONG* type)
{
    // USB Audio terminal types of external inputs.
    constexpr USHORT kSpdifTerminal = 0x0605;
    constexpr USHORT kAdatTerminal = 0x0608;
    // One reading of the device: an open or a stop meanwhile cannot pair the count of one
    // with the sources of the other.
    const ClockSourceList sources = mControl.ClockSources();
    if (index >= sources.Count)
        return false;
    switch (index < UsbTransport::kMaxClockSources ? sources.TerminalTypes[index] : 0)
    {
    case 0:
        *type = 0;
        break;
    case kSpdifTerminal:
        *type = FourCharacters("spdf");
        break;
    case kAdatTerminal:
        *type = FourCharacters("adto");
        break;
    default:
        *type = FourCharacters("virt");
        break;
    }
    return true;
}

NTSTATUS AudioDevice::SelectClockSource(LONG source)
{
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    const LONG current = ReadAcquire(&mClockSource);
    // From the external clock the device goes back to its own, at the engine's rate (while the
    // start picks the clock, the start writes the rate). A device that cannot take the switch
    // (powered down, or going) stays on the source it has, which its next start selects again:
    // the switch is refused, not taken and undone then.
    if (source == 0 && current != 0 && (current < 0 || NT_SUCCESS(mControl.SelectClockSource(0))))
    {
        InterlockedExchange(&mClockSource, 0);
        if (current > 0)
        {
            ULONG layoutId, index;
            Engine()->GetRate(&layoutId, &index);
            mControl.SetSampleRate(layoutId, index);
        }
        StoreClockStatus(kClockAtEngineRate); // the internal clock is always valid
        NotifyClockChanged(kClockAtEngineRate, mControl.GetCurrentRate());
        status = STATUS_SUCCESS;
    }
    else if (source > 0 && source != current && static_cast<ULONG>(source) < ClockSourceCount() &&
             NT_SUCCESS(mControl.SelectClockSource(static_cast<ULONG>(source))))
    {
        // The engine follows the external clock each time it is picked: the rate the clock
        // had when it was picked before says nothing of the engine's rate now. The poll forgets
        // it: a tick of the clock's watch that began before the last switch to the internal
        // clock may still be polling, and the next poll after it then follows.
        InterlockedExchange(&mForgetNearestRate, 1);
        InterlockedExchange(&mClockSource, source);
        NotifyClockChanged(PollClock(), mControl.GetCurrentRate());
        status = STATUS_SUCCESS;
    }
    // A refused switch leaves the clock's watch as the source it keeps has it (stopped while the
    // device is powered down).
    if (!NT_SUCCESS(status))
        return status;
    if (IsExternalClock())
        mClockTimer.Start(0);
    else
        mClockTimer.Stop();
    return status;
}

// On the interrupt time, as every wait of the driver: a wall clock set back while the start
// settles would put the notification off by as long as the step.
void AudioDevice::StampStartTime()
{
    __atomic_store_n(&mStartTime, static_cast<LONGLONG>(KeQueryInterruptTime()), __ATOMIC_RELEASE);
}

bool AudioDevice::IsRateSupported(ULONG rate)
{
    StampStartTime();
    // The external clock gives the device its rate, which the engine follows: a host told of
    // another would stream at a rate the device does not run at.
    return IsExternalClock() ? IsEngineRate(rate) : IsLayoutRate(rate) && mControl.CanTakeRate(rate);
}

NTSTATUS AudioDevice::Start(PCM_RESOURCE_LIST resources)
{
    if (IsStarted())
        return STATUS_SUCCESS;
    NTSTATUS status = mControl.Open();
    if (!NT_SUCCESS(status))
        return status;
    KeClearEvent(&mStopped);
    // Before any layout: the engine's ring is sized for it.
    LoadSafetyValue();
    bool audio, midi;
    mControl.GetStreamKinds(&audio, &midi);
    ULONG index = Product::kNoAudioLayout;
    if (audio)
    {
        UCHAR ranges[kRangesBytes] = {};
        ULONG length = sizeof ranges;
        index = NT_SUCCESS(mControl.GetSampleRateRanges(ranges, &length)) ? LayoutForRateRanges(ranges, length)
                                                                          : Product::kAllRatesLayout;
    }
    StreamLayout layout;
    SetupLayout(index, &layout);
    // A device whose streams the layout cannot run is refused before a stream could overrun
    // what its descriptors sized.
    status = audio ? mControl.CheckStreams(layout) : STATUS_SUCCESS;
    if (!NT_SUCCESS(status))
        return status;
    mAllRates = 1;
    StampStartTime();
    QueueStartupNotification();
    ApplyLayout(layout, kKeepCurrentRate);
    MidiLayout midiLayout;
    SetupMidiLayout(midi ? 1 : 0, &midiLayout);
    ApplyMidiLayout(midiLayout);
    mControl.GetAudioEngine()->SetStartupDelay(kStartupDelayMs);
    return AudioDeviceBase::Start(resources);
}

void AudioDevice::Stop(ULONG reason)
{
    KeSetEvent(&mStopped, IO_NO_INCREMENT, FALSE);
    AudioDeviceBase::Stop(reason);
}

void AudioDevice::QueueStartupNotification()
{
    DeviceContext* context = DeviceContext::FromHolder(mHolder);
    if (!context->AcquireRemoveLock())
        return; // the device is going
    auto* work = static_cast<StartupWork*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(StartupWork), kStartupTag));
    PIO_WORKITEM item = work ? IoAllocateWorkItem(context->FunctionalDevice()) : nullptr;
    if (!item)
    {
        if (work)
            ExFreePoolWithTag(work, kStartupTag);
        context->ReleaseRemoveLock();
        return;
    }
    *work = {item, this, context};
    IoQueueWorkItem(item, StartupNotification, DelayedWorkQueue, work);
}

// Once the rate questions of the start have been quiet for 3 s, every wave filter is told
// to read its formats again. A stop ends the wait without telling.
void AudioDevice::StartupNotification(PDEVICE_OBJECT, PVOID context)
{
    auto* work = static_cast<StartupWork*>(context);
    AudioDevice* device = work->Device;
    bool stopped = false;
    for (;;)
    {
        LONGLONG left = __atomic_load_n(&device->mStartTime, __ATOMIC_ACQUIRE) + kStartupSettleTime -
                        static_cast<LONGLONG>(KeQueryInterruptTime());
        if (left <= 0)
            break;
        LARGE_INTEGER timeout;
        timeout.QuadPart = -left;
        if (KeWaitForSingleObject(&device->mStopped, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS)
        {
            stopped = true;
            break;
        }
    }
    if (!stopped && device->IsStarted())
        work->Context->NotifyFormatChange(nullptr);
    DeviceContext* deviceContext = work->Context;
    IoFreeWorkItem(work->Item);
    ExFreePoolWithTag(work, kStartupTag);
    deviceContext->ReleaseRemoveLock();
}
