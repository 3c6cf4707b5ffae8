/*
 * Carries the device behaviour that does not depend on the model: start and stop, the choice of
 * clock, the applied layouts, and the calls passed on to the USB control layer and its audio
 * engine, which the subclass supplies through GetUsbDevice. A layout is applied before the generic
 * Start, because Start reads the engine's layout to decide whether there is a clock to pick. Stop
 * keeps the selected external source for the next Start. The clock source is exchanged atomically,
 * while the layout copy and its id change under mDeviceLock together with the engine. A periodic
 * timer polls the clock while an external one is selected.
 */
#include "Streaming/AudioDevice/AudioDeviceBase.h"

#include "Streaming/AudioDevice/ProductTables.h"
#include "Streaming/Common/DriverMemory.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeviceState.h"

namespace
{
constexpr ULONG kMatrixSize = 64;
constexpr ULONG kMeterCount = 64;
// One less than the length of mRegistryPath, so that its last character stays zero.
constexpr ULONG kRegistryPathCharacters = 255;
// Where a layout the engine cannot hold is applied again: the same id, never equal to it.
constexpr ULONG kStrippedLayoutOffset = 0x7FFFFFFF;
}

void* AudioDeviceBase::operator new(size_t size) noexcept
{
    return AllocateDriverMemory(size);
}

void AudioDeviceBase::operator delete(void* block) noexcept
{
    FreeDriverMemory(block);
}

AudioDeviceBase::AudioDeviceBase(KSDEVICE** holder, PCWSTR registryPath) : mHolder(holder)
{
    KeInitializeSpinLock(&mDeviceLock);
    mLayout.LayoutId = kNoLayoutId;
    mClockTimer.Init(holder, kClockPollMs, ClockTimerTick, this);
    // A longer path is cut at 255 characters and a null one leaves the member empty; the array
    // starts zeroed, so the copy needs no terminator of its own.
    for (ULONG i = 0; registryPath && registryPath[i] && i < kRegistryPathCharacters; ++i)
        mRegistryPath[i] = registryPath[i];
}

AudioDeviceBase::~AudioDeviceBase()
{
    // The timer's callback holds a pointer to this object, so it is stopped before the members go.
    mClockTimer.Stop();
}

AudioEngine* AudioDeviceBase::Engine()
{
    // The base's GetUsbDevice answers null and is not checked here: whatever goes through the
    // engine needs a subclass that supplies a control layer.
    return GetUsbDevice()->GetAudioEngine();
}

NTSTATUS AudioDeviceBase::Start(PCM_RESOURCE_LIST)
{
    if (IsStarted())
        return STATUS_SUCCESS;
    UsbControl* control = GetUsbDevice();
    if (!control)
        return STATUS_DEVICE_NOT_READY;
    NTSTATUS status = control->Open();
    if (!NT_SUCCESS(status))
        return status;
    SetupSupportedRates();
    StreamLayout layout;
    GetLayout(&layout);
    // A layout without channels, such as that of a MIDI-only device, has no stream to clock, so
    // neither source nor rate is touched.
    if (layout.PlaybackChannels || layout.CaptureChannels)
    {
        // Pick the clock, and set the engine's rate on it.
        ULONG layoutId, index;
        Engine()->GetRate(&layoutId, &index);
        // Taken and cleared in one step, so a held source serves one start only; another needs a
        // Stop to store it again.
        const LONG held = InterlockedExchange(&mHeldClockSource, 0);
        // The mark is neither 0 nor a valid source, so SelectClockSource sees either pick as a
        // change. Were the member left at 0, picking the internal clock would be refused as no
        // change.
        InterlockedExchange(&mClockSource, kProbingClock);
        // A power cycle or a rebalance is no pick: the source selected before it is selected
        // again, without the device going by its own clock meanwhile. Only a first start, or a
        // source the device no longer offers, starts on the internal clock.
        if (held > 0 && NT_SUCCESS(SelectClockSource(held)))
        {
        }
        else if (NT_SUCCESS(SelectClockSource(0)))
        {
            // The result is dropped on purpose: a refused rate does not fail the start, since the
            // engine has by then taken the device's own rate if its layout lists it.
            SetEngineRateOnDevice(layoutId, index);
        }
        else
        {
            // The probing mark must not outlive the pick, because IsExternalClock counts every
            // value but 0 as external.
            InterlockedExchange(&mClockSource, 0);
            if (NT_SUCCESS(SetEngineRateOnDevice(layoutId, index)) && !NT_SUCCESS(SelectClockSource(0)))
                InterlockedExchange(&mClockSource, 0);
        }
    }
    if (mListener)
        mListener->NotifyDeviceRequestEvent();
    // Stored last with release order: a thread that sees the flag through IsStarted also sees the
    // clock and rates set up above.
    __atomic_store_n(&mStarted, 1, __ATOMIC_RELEASE);
    return STATUS_SUCCESS;
}

NTSTATUS AudioDeviceBase::SetEngineRateOnDevice(ULONG layoutId, ULONG index)
{
    UsbControl* control = GetUsbDevice();
    NTSTATUS status = control->SetSampleRate(layoutId, index);
    if (NT_SUCCESS(status))
        return status;
    // The device keeps a rate of its own: the engine takes it where its layout lists it, so
    // that what is reported is what the device runs.
    StreamLayout layout;
    GetLayout(&layout);
    ULONG running;
    // A device rate that the layout does not list leaves the engine at the rate it had.
    if (FindRate(layout, control->AdoptDeviceRate(), &running))
        Engine()->SetRate(&layout.LayoutId, running);
    // Still the failure of the write, even when the engine now matches the device.
    return status;
}

NTSTATUS AudioDeviceBase::Run()
{
    return IsStarted() ? STATUS_SUCCESS : STATUS_DEVICE_NOT_READY;
}

void AudioDeviceBase::Stop(ULONG reason)
{
    // What a start after a power-down or a stop of a device that stays selects again; a device
    // that is gone keeps nothing, and a failed start changes nothing.
    if (reason == StopPowerDown || reason == StopNormal)
    {
        const LONG source = ReadAcquire(&mClockSource);
        // A stop that finds the probing mark (-1) holds 0, so the next start takes the internal
        // clock.
        InterlockedExchange(&mHeldClockSource, source > 0 ? source : 0);
    }
    else if (reason == StopHardwareGone)
        InterlockedExchange(&mHeldClockSource, 0);
    if (UsbControl* control = GetUsbDevice())
        control->Stop(reason);
    mClockTimer.Stop();
    // Until this is cleared, a Start returns success at once without opening anything.
    __atomic_store_n(&mStarted, 0, __ATOMIC_RELEASE);
}

bool AudioDeviceBase::IsExternalClock()
{
    // Also true while Start is still probing (-1), unlike SelectedClockIndex, which answers 0
    // then.
    return ReadAcquire(&mClockSource) != 0;
}

ULONG AudioDeviceBase::SelectedClockIndex()
{
    LONG source = ReadAcquire(&mClockSource);
    return source > 0 ? static_cast<ULONG>(source) : 0;
}

NTSTATUS AudioDeviceBase::LoadSafetyValue()
{
    UsbControl* control = GetUsbDevice();
    return control ? control->Start(nullptr) : STATUS_DEVICE_NOT_READY;
}

void AudioDeviceBase::GetCountsA(ULONG* first, ULONG* second)
{
    *first = 2;
    *second = 2;
}

void AudioDeviceBase::GetMidiPortCounts(ULONG* outputs, ULONG* inputs)
{
    *outputs = 1;
    *inputs = 1;
}

void AudioDeviceBase::GetLayout(StreamLayout* layout)
{
    Engine()->GetLayout(layout);
}

HRESULT AudioDeviceBase::GetMidiLayout(MidiLayout* layout)
{
    return GetUsbDevice()->GetMidiEngine()->GetLayout(layout);
}

HRESULT AudioDeviceBase::SetupLayout(ULONG index, StreamLayout* layout)
{
    return Product::FillLayout(index, layout) ? S_OK : E_INVALIDARG;
}

HRESULT AudioDeviceBase::SetupMidiLayout(ULONG index, MidiLayout* layout)
{
    return Product::FillMidiLayout(index, layout) ? S_OK : E_INVALIDARG;
}

ULONGLONG AudioDeviceBase::GetInterruptTime()
{
    return KeQueryInterruptTime();
}

NTSTATUS AudioDeviceBase::GetHardwareId(PWSTR buffer, ULONG characters)
{
    if (buffer && characters)
        buffer[0] = 0;
    return STATUS_NOT_SUPPORTED;
}

ULONG AudioDeviceBase::GetVendorId()
{
    UsbControl* control = GetUsbDevice();
    return control ? control->GetVendorId() : 0;
}

ULONG AudioDeviceBase::GetProductId()
{
    UsbControl* control = GetUsbDevice();
    return control ? control->GetProductId() : 0;
}

PCWSTR AudioDeviceBase::GetProductNameW()
{
    return Product::kNameW;
}

const char* AudioDeviceBase::GetProductNameA()
{
    return Product::kNameA;
}

// Adds three parts per direction: the transport's latency, the client buffer, and the extra frames
// of the rate's table row. With 100 frames of transport input latency and a buffer of 256, the
// input starts at 356 before the row is added. A rate without a row adds nothing and still
// succeeds.
NTSTATUS AudioDeviceBase::GetLatencies(ULONG rate, ULONG bufferFrames, ULONG* inputLatency, ULONG* outputLatency)
{
    ULONG first, second;
    GetUsbDevice()->GetTransportLatency(rate, &first, &second);
    *inputLatency = first + bufferFrames;
    *outputLatency = second + bufferFrames;
    for (const Product::RateRow& row : Product::kRateTable)
        if (row.Rate == rate)
        {
            *inputLatency += row.ExtraInputFrames;
            *outputLatency += row.ExtraOutputFrames;
        }
    return STATUS_SUCCESS;
}

ULONG AudioDeviceBase::GetSafetyValue()
{
    return GetUsbDevice()->GetSafetyValue();
}

void AudioDeviceBase::SetSafetyValue(ULONG value)
{
    GetUsbDevice()->SetSafetyValue(value);
}

NTSTATUS AudioDeviceBase::GetFirmwareVersions(ULONG* major, ULONG* minor, ULONG* build, ULONG* zero)
{
    return GetUsbDevice()->GetFirmwareVersion(/*digitOrder*/ true, major, minor, build, zero);
}

NTSTATUS AudioDeviceBase::DeviceRequestGet(const UCHAR* property, PVOID data, ULONG dataLength)
{
    return GetUsbDevice()->GetDeviceRequest(property, data, dataLength);
}

NTSTATUS AudioDeviceBase::DeviceRequestSet(const UCHAR* property, PVOID data, ULONG dataLength)
{
    return GetUsbDevice()->SetDeviceRequest(property, data, dataLength);
}

bool AudioDeviceBase::IsHighSpeed()
{
    return GetUsbDevice()->IsHighSpeed();
}

NTSTATUS AudioDeviceBase::GetDeviceData(UCHAR data[1024])
{
    RtlZeroMemory(data, 1024);
    return STATUS_SUCCESS;
}

NTSTATUS AudioDeviceBase::GetMatrix(DeviceMatrixRecord* record)
{
    // The record holds 64 x 64 cells: a range reaching beyond them fails like a bad row.
    NTSTATUS status = STATUS_SUCCESS;
    // The start is tested first, so the subtraction cannot wrap, as a sum of start and count
    // could. From column 60, a count of 4 fits and 5 does not.
    bool columnsFit = record->FirstColumn <= kMatrixSize && record->ColumnCount <= kMatrixSize - record->FirstColumn;
    // Counting by distance from the first row keeps the loop right even where FirstRow + RowCount
    // would overflow. A bad row does not end it: from row 62 with 4 rows, 62 and 63 are read, 64
    // and 65 fail, and the whole call reports failure.
    for (ULONG row = record->FirstRow; row - record->FirstRow < record->RowCount; ++row)
        if (row >= kMatrixSize || !columnsFit ||
            FAILED(Engine()->GetMatrixRow(row, record->FirstColumn, record->ColumnCount,
                                          &record->Cells[row][record->FirstColumn])))
            status = STATUS_UNSUCCESSFUL;
    return status;
}

// Not all or nothing: rows the engine accepted stay set when another row makes the call fail.
NTSTATUS AudioDeviceBase::SetMatrix(const DeviceMatrixRecord* record)
{
    NTSTATUS status = STATUS_SUCCESS;
    bool columnsFit = record->FirstColumn <= kMatrixSize && record->ColumnCount <= kMatrixSize - record->FirstColumn;
    for (ULONG row = record->FirstRow; row - record->FirstRow < record->RowCount; ++row)
        if (row >= kMatrixSize || !columnsFit ||
            FAILED(Engine()->SetMatrixRow(row, record->FirstColumn, record->ColumnCount,
                                          &record->Cells[row][record->FirstColumn])))
            status = STATUS_UNSUCCESSFUL;
    return status;
}

NTSTATUS AudioDeviceBase::ReadInputMeters(ULONG values[64])
{
    ULONG count = kMeterCount;
    Engine()->ReadInputMeters(values, &count);
    return STATUS_SUCCESS;
}

NTSTATUS AudioDeviceBase::ReadOutputMeters(ULONG values[64])
{
    ULONG count = kMeterCount;
    Engine()->ReadOutputMeters(values, &count);
    return STATUS_SUCCESS;
}

NTSTATUS AudioDeviceBase::IsEnabled(bool* enabled)
{
    *enabled = Engine()->IsEnabled();
    return STATUS_SUCCESS;
}

NTSTATUS AudioDeviceBase::SetEnabled(bool enable)
{
    // Any result that is not negative counts as success.
    return Engine()->SetEnabled(enable) < 0 ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
}

LONG AudioDeviceBase::ApplyLayout(const StreamLayout& layout, ULONG rateIndex)
{
    // mRates has room for four rates.
    if (layout.RateCount > 4)
        return E_INVALIDARG;
    LONG result;
    {
        // The scope ends before the listener is told, so RebuildWaveFilters may call back into
        // methods that take this lock; a spin lock taken twice by one thread would hang.
        SpinLockGuard guard(mDeviceLock);
        // Only the ids are compared, so a layout with changed contents needs a new id to take
        // effect.
        if (static_cast<LONG>(layout.LayoutId) == mLayoutId)
            return 1;
        StreamLayout previous = mLayout;
        // Recorded before the engine is asked, and put back below if it refuses.
        mLayout = layout;
        mPreviousLayoutId = mLayoutId;
        mLayoutId = static_cast<LONG>(layout.LayoutId);
        result = Engine()->SetLayout(layout, rateIndex);
        if (result < 0 && result != AudioEngine::kNoRingStorage)
        {
            // Refused (the streams run): the engine keeps its layout, and so does the device.
            mLayout = previous;
            mLayoutId = mPreviousLayoutId;
        }
        else if (result == AudioEngine::kNoRingStorage)
        {
            // The same layout without channels; its id differs, so that the next attempt
            // applies the layout in full again.
            mLayout.LayoutId = layout.LayoutId + kStrippedLayoutOffset;
            // Id 5 becomes 0x80000004, a negative LONG, so a later call with id 5 does not match
            // and tries the full layout again.
            mLayoutId = static_cast<LONG>(mLayout.LayoutId);
            mLayout.OutputChannels = mLayout.PlaybackChannels = mLayout.OutputReserved = 0;
            mLayout.OutputGroupCount = 0;
            mLayout.InputChannelsBeforeLoopback = mLayout.CaptureChannels = mLayout.InputReserved = 0;
            mLayout.InputGroupCount = 0;
            // The outcome of this second call is not kept: the caller still gets kNoRingStorage
            // and so learns that the full layout did not fit.
            Engine()->SetLayout(mLayout, kKeepCurrentRate);
        }
    }
    // The wave filters follow the new layout.
    if (result >= 0 && mListener)
        mListener->RebuildWaveFilters();
    return result;
}

HRESULT AudioDeviceBase::ApplyMidiLayout(const MidiLayout& layout)
{
    // The same lock as in ApplyLayout, so audio and MIDI layouts are not applied at the same time.
    SpinLockGuard guard(mDeviceLock);
    mMidiLayoutId = static_cast<LONG>(layout.layoutId);
    return GetUsbDevice()->GetMidiEngine()->SetLayout(layout);
}

void AudioDeviceBase::TimerTick()
{
    // Checked on each tick, since one may still run after a switch back to the internal clock,
    // which needs no poll.
    if (IsExternalClock())
        PollClock();
}

void AudioDeviceBase::ClockTimerTick(PVOID self)
{
    static_cast<AudioDeviceBase*>(self)->TimerTick();
}
