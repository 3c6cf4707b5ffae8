// Clock sources and rates of the device model: the selection, the clock watched while an
// external one is selected (the engine follows its rate), and the rates of the layout.
#include "Streaming/AudioDevice/AudioDeviceBase.h"

#include "Streaming/AudioDevice/ProductTables.h"

void AudioDeviceBase::GetClockSelection(ClockSelection* selection)
{
    selection->Reserved = 0;
    selection->Count = ClockSourceCount();
    selection->Selected = static_cast<ULONG>(ReadAcquire(&mClockSource));
}

NTSTATUS AudioDeviceBase::GetClockSourceItem(ULONG index, UCHAR item[16])
{
    ULONG type;
    if (!ClockSourceType(index, &type))
        return STATUS_UNSUCCESSFUL;
    RtlZeroMemory(item, 16);
    const ULONG fields[2] = {index, type};
    RtlCopyMemory(item + 8, fields, sizeof fields);
    return STATUS_SUCCESS;
}

LONG AudioDeviceBase::GetClockSourceInfo(ClockSourceInfo* info)
{
    RtlZeroMemory(info, sizeof *info);
    info->One = 1;
    info->Selected = ReadAcquire(&mClockSource) == 0 ? 1 : 0;
    return ReadAcquire(&mClockSource);
}

NTSTATUS AudioDeviceBase::SelectClockSource(LONG source)
{
    return source == ReadAcquire(&mClockSource) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

void AudioDeviceBase::NotifyClockChanged(ULONG status, ULONG rate)
{
    if (!mListener)
        return;
    ClockSelection selection;
    GetClockSelection(&selection);
    mListener->NotifyClockChanged(&selection, status, rate);
}

ULONG AudioDeviceBase::PollClock()
{
    if (!IsExternalClock())
    {
        StoreClockStatus(kClockAtEngineRate);
        return kClockAtEngineRate;
    }
    if (InterlockedExchange(&mPollBusy, 1))
        return ClockStatus();
    if (InterlockedExchange(&mForgetNearestRate, 0))
        mLastNearestRate = 0;
    UsbControl* control = GetUsbDevice();
    ULONG layoutId, index;
    ULONG engineRate = Engine()->GetRate(&layoutId, &index);
    bool valid;
    ULONG reading;
    if (!NT_SUCCESS(control->GetClockState(&valid, &reading)))
    {
        // No answer from the clock: take the rate the device was set to as the reading.
        ULONG stored;
        valid = true;
        reading = control->GetStreamingState(&stored) ? engineRate : stored;
    }
    ULONG nearest;
    ULONG nearestIndex = NearestRate(reading, &nearest, &layoutId);
    ULONG status = !valid ? kClockNotValid : nearest == engineRate ? kClockAtEngineRate : kClockAtOtherRate;
    bool streaming = control->IsStreaming();
    if (mLastStreaming && !streaming)
        mLastNearestRate = 0;
    if (status == ClockStatus() && (!valid || nearest == mLastNearestRate))
    {
        if (reading != mLastDeviceRate && mListener)
            mListener->NotifyDeviceChanged();
    }
    else
    {
        // The engine follows the external clock while nothing streams, and then runs at its
        // rate: what a stream started next reads is that status, not the one before.
        if (valid && nearest != mLastNearestRate && !streaming && nearest != engineRate &&
            Engine()->SetRate(&layoutId, nearestIndex) == nearest)
            status = kClockAtEngineRate;
        StoreClockStatus(status);
        NotifyClockChanged(status, nearest);
    }
    mLastDeviceRate = reading;
    // A clock that is not valid reads no rate, which is nearest the lowest one: that is no rate
    // seen, so the one the clock comes back at is new whatever it is, and followed.
    mLastNearestRate = valid ? nearest : 0;
    mLastStreaming = streaming;
    InterlockedExchange(&mPollBusy, 0);
    return status;
}

ULONG AudioDeviceBase::GetDeviceRate()
{
    return GetUsbDevice()->GetCurrentRate();
}

ULONG AudioDeviceBase::GetCurrentRateIndex(ULONG* layoutId)
{
    ULONG index;
    Engine()->GetRate(layoutId, &index);
    return index;
}

bool AudioDeviceBase::IsRateSupported(ULONG rate)
{
    return Engine()->ClientIsStreaming() || IsExternalClock() ? IsEngineRate(rate) : IsLayoutRate(rate);
}

bool AudioDeviceBase::IsEngineRate(ULONG rate)
{
    ULONG layoutId, index;
    return rate == Engine()->GetRate(&layoutId, &index);
}

bool AudioDeviceBase::IsLayoutRate(ULONG rate)
{
    StreamLayout layout;
    GetLayout(&layout);
    ULONG index;
    return FindRate(layout, rate, &index);
}

ULONG AudioDeviceBase::NearestRate(ULONG rate, ULONG* nearest, ULONG* layoutId)
{
    StreamLayout layout;
    GetLayout(&layout);
    *layoutId = layout.LayoutId;
    *nearest = 0;
    if (!layout.RateCount)
        return 0;
    ULONG index = 0;
    const ULONG last = layout.RateCount - 1;
    if (rate >= layout.Rates[last])
        index = last;
    else if (rate > layout.Rates[0])
        for (ULONG i = 1; i <= last; ++i)
            if (rate <= layout.Rates[i])
            {
                // The closer neighbour; the lower one on a tie.
                index = layout.Rates[i] - rate < rate - layout.Rates[i - 1] ? i : i - 1;
                break;
            }
    *nearest = layout.Rates[index];
    return index;
}

ULONG AudioDeviceBase::GetNearestRateIndex(ULONG rate, ULONG* layoutId)
{
    ULONG nearest;
    return NearestRate(rate, &nearest, layoutId);
}

ULONG AudioDeviceBase::GetMinimumBufferFrames(ULONG rateIndex)
{
    StreamLayout layout;
    GetLayout(&layout);
    if (layout.LayoutId < Product::kLayoutCount && rateIndex < layout.RateCount && layout.MinimumBufferFrames)
        return layout.MinimumBufferFrames[rateIndex];
    return 64;
}

void AudioDeviceBase::GetSupportedRates(ULONG* count, const ULONG** rates)
{
    *count = mRateCount;
    *rates = mRates;
}

void AudioDeviceBase::SetupSupportedRates()
{
    mRateCount = Product::kRateCount;
    for (ULONG i = 0; i < Product::kRateCount; ++i)
        mRates[i] = Product::kRateTable[i].Rate;
}
