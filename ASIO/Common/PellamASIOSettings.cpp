// The host's queries and settings: channels, latencies, buffer sizes, sample rates, clock
// sources, channel information and the optional calls of `future`.
#include "ASIO/Common/PellamASIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Rereading the rate list while it keeps changing under us gives up after this many tries.
constexpr int kSampleRateReadTries = 8;

// The devices speak whole hertz: a rate between two of them is one no device runs, not the one
// below it.
bool ToHertz(ASIOSampleRate rate, uint32_t& hertz)
{
    // Written as a negated test so that NaN, for which both comparisons are false, is turned away
    // too, and placed first so that the cast below only sees values a uint32_t can hold. 44100.0
    // passes; 44100.5 fails because its floor is 44100; 4294967296.0 fails the range.
    if (!(rate >= 0 && rate < 4294967296.0) || rate != std::floor(rate))
        return false;
    hertz = static_cast<uint32_t>(rate);
    return true;
}
}

// The totals are those AddChannels counted up, capped at kMaxChannels, and they are 0 once
// CloseDevices has run. Either pointer may be null.
ASIOError PellamASIO::getChannels(int32_t* numInputChannels, int32_t* numOutputChannels)
{
    if (numInputChannels)
        *numInputChannels = mTotalInputs;
    if (numOutputChannels)
        *numOutputChannels = mTotalOutputs;
    return ASE_OK;
}

ASIOError PellamASIO::getLatencies(int32_t* inputLatency, int32_t* outputLatency)
{
    if (!Current().HasHandle())
        return ASE_HWMalfunction;
    LatenciesData latencies{};
    if (Current().Get(StreamingPropertySet::Guid, StreamingPropertySet::Latencies, latencies))
    {
        if (inputLatency)
            *inputLatency = static_cast<int32_t>(latencies.Input);
        if (outputLatency)
            *outputLatency = static_cast<int32_t>(latencies.Output);
    }
    return ASE_OK;
}

// The limits are asked of the current device alone, the same one whose buffer size AllocateBuffers
// sets and reads back.
ASIOError PellamASIO::getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity)
{
    if (!Current().HasHandle())
        return ASE_HWMalfunction;
    BufferSizeLimitsData limits{};
    if (Current().Get(StreamingPropertySet::Guid, StreamingPropertySet::BufferSizeLimits, limits))
    {
        if (minSize)
            *minSize = static_cast<int32_t>(limits.Minimum);
        if (maxSize)
            *maxSize = static_cast<int32_t>(limits.Maximum);
        if (preferredSize)
            *preferredSize = static_cast<int32_t>(limits.Preferred);
        if (granularity)
            *granularity = static_cast<int32_t>(limits.Granularity);
    }
    return ASE_OK;
}

ASIOError PellamASIO::canSampleRate(ASIOSampleRate sampleRate)
{
    // OpenDevices, CloseDevices and Reconnect change the slots under this lock. setSampleRate
    // holds it already and goes straight to CanSampleRateLocked.
    VX::CAutoLock hold(&mLock);
    return CanSampleRateLocked(sampleRate);
}

// The caller holds mLock. A rate passes only if every present device accepts it, and with no
// device present the answer is ASE_NoClock.
ASIOError PellamASIO::CanSampleRateLocked(ASIOSampleRate sampleRate)
{
    uint32_t hertz = 0;
    if (!ToHertz(sampleRate, hertz))
        return ASE_NoClock;
    bool any = false;
    for (DeviceSlot& slot : mSlots)
    {
        if (!slot.present)
            continue;
        any = true;
        if (!slot.Set(StreamingPropertySet::Guid, StreamingPropertySet::SampleRateCheck, hertz))
            return ASE_NoClock;
    }
    return any ? ASE_OK : ASE_NoClock;
}

// Takes two requests: the first gives the index of the current rate, the second the entry at that
// index. If the list changes in between, the index may point at another rate, so both are read
// again. A request that fails ends the attempt at once.
ASIOError PellamASIO::getSampleRate(ASIOSampleRate* sampleRate)
{
    if (!Current().HasHandle())
        return ASE_HWMalfunction;
    for (int attempt = 0; attempt < kSampleRateReadTries; ++attempt)
    {
        SampleRateInfoData info{};
        SampleRateItemData item{};
        if (!Current().Get(DevicePropertySet::Guid, DevicePropertySet::SampleRateInfo, info) ||
            !Current().RequestIndexed(DevicePropertySet::Guid, DevicePropertySet::SampleRateItem, info.CurrentIndex,
                                      &item, sizeof item))
            return ASE_NoClock;
        // Equal tokens: the list did not change between the two reads.
        if (item.LayoutId == info.LayoutId)
        {
            if (sampleRate)
                *sampleRate = item.Rate;
            return ASE_OK;
        }
    }
    return ASE_NoClock;
}

ASIOError PellamASIO::setSampleRate(ASIOSampleRate sampleRate)
{
    ASIOCallbacks* callbacks = nullptr;
    {
        VX::CAutoLock hold(&mLock);
        uint32_t hertz = 0;
        if (CanSampleRateLocked(sampleRate) != ASE_OK || !ToHertz(sampleRate, hertz))
            return ASE_NoClock;
        if (!Current().HasHandle())
            return ASE_HWMalfunction;
        // Locks are taken in the order mLock, mRunLock, mTimeLock. SignalBufferDone sends
        // OutputReady under mRunLock, so none can slip in between the halt and the restart.
        VX::CAutoLock run(&mRunLock);
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamHalt, uint32_t(1));
        // Marks every half handed out so far as belonging to an earlier run: SignalBufferDone
        // drops it, and DeliverBufferSwitch doesn't use the device's position for it.
        ++mRuns;
        ASIOError result = ASE_OK;
        // Stops at the first device that refuses. With slots 0 and 1 at 48000 and 44100 asked for,
        // a refusal by slot 1 sends slot 0 back to 48000 and the result is ASE_NoClock.
        for (int i = 0; i < kDeviceSlots && result == ASE_OK; ++i)
        {
            if (!mSlots[i].present || mSlots[i].Set(DevicePropertySet::Guid, DevicePropertySet::SampleRate, hertz))
                continue;
            result = ASE_NoClock;
            // The devices run as one: those already switched go back to the rate they had.
            uint32_t previous = 0;
            if (ToHertz(mSampleRate, previous))
                for (int j = 0; j < i; ++j)
                    if (mSlots[j].present)
                        mSlots[j].Set(DevicePropertySet::Guid, DevicePropertySet::SampleRate, previous);
        }
        // Runs after a refusal as well, since the transport was halted above in either case.
        if (mStarted)
        {
            Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamRun, uint32_t(1));
            // The device counts its frames from 0 again; the host's count goes on.
            VX::CAutoLock time(&mTimeLock);
            // Makes the next position read work out a new mPositionBase. With the host's count at
            // 96000, 512 frames a buffer and the device reading 512, the base becomes 96000 and
            // the host sees 96512.
            mRebase = true;
        }
        // A refused rate leaves the rate and the host's view of it as they were.
        if (result != ASE_OK)
            return result;
        mSampleRate = sampleRate;
        VX::CAutoLock time(&mTimeLock);
        // Stays set until DeliverBufferSwitch has passed it on with a half of the new run, which
        // then clears it.
        mTime.timeInfo.flags |= kSampleRateChanged;
        mTime.timeInfo.sampleRate = sampleRate;
        callbacks = mCallbacks;
    }
    // Outside the lock: the host may call the driver from here.
    if (callbacks && callbacks->sampleRateDidChange)
        callbacks->sampleRateDidChange(sampleRate);
    return ASE_OK;
}

ASIOError PellamASIO::getClockSources(ASIOClockSource* clocks, int32_t* numSources)
{
    // A null or negative count, or a null array, leaves room for nothing: the sources are still
    // read and counted, but none is copied.
    int32_t capacity = numSources ? std::max(*numSources, 0) : 0;
    if (!clocks)
        capacity = 0;
    ClockSourceListData list{};
    if (Current().Get(StreamingPropertySet::Guid, StreamingPropertySet::ClockSourceList, list))
    {
        // OpenDevices calls this with mLock held, so the lock has to be one that its owner can
        // take again.
        VX::CAutoLock hold(&mLock);
        // The count comes from the device; the list holds at most 12 entries.
        list.Count = std::min<uint32_t>(list.Count, 12);
        mClockSources = list;
        for (uint32_t i = 0; i < list.Count; ++i)
        {
            const ClockSourceListEntry& entry = list.Entries[i];
            // Comes before the capacity test, so the current source is noted even when the host's
            // array is too short to include it.
            if (entry.IsCurrent)
                mCurrentClock = static_cast<int32_t>(i);
            if (static_cast<int32_t>(i) >= capacity)
                continue;
            clocks[i].index = entry.Index;
            clocks[i].associatedChannel = entry.AssociatedChannel;
            clocks[i].associatedGroup = entry.AssociatedGroup;
            clocks[i].isCurrentSource = entry.IsCurrent;
            std::memcpy(clocks[i].name, entry.Name, sizeof clocks[i].name);
            clocks[i].name[sizeof clocks[i].name - 1] = 0;
        }
        // The device's full count, not the number copied: with room for 5 and 7 sources, 5 entries
        // are filled and 7 is reported.
        if (numSources)
            *numSources = static_cast<int32_t>(list.Count);
        return ASE_OK;
    }
    if (capacity > 0)
    {
        clocks[0] = ASIOClockSource{0, -1, -1, ASIOTrue, {}};
        std::strcpy(clocks[0].name, "See Control Panel");
    }
    if (numSources)
        *numSources = 1;
    return ASE_OK;
}

ASIOError PellamASIO::setClockSource(int32_t reference)
{
    VX::CAutoLock hold(&mLock);
    // Checked against the list the last successful getClockSources stored, which OpenDevices asks
    // for once itself.
    if (reference < 0 || reference >= static_cast<int32_t>(mClockSources.Count))
        return ASE_NotPresent;
    ClockSourceListData selection{};
    selection.Entries[0].Index = reference; // the driver reads the source at offset 4
    bool selected = Current().Request(StreamingPropertySet::Guid, StreamingPropertySet::ClockSourceList,
                                      PropertyKind::Set, &selection, sizeof selection);
    // Source 0 is accepted even if the driver refuses the request; mCurrentClock then keeps its
    // value.
    if (!selected && reference != 0)
        return ASE_NotPresent;
    if (selected)
        mCurrentClock = reference;
    VX::CAutoLock time(&mTimeLock);
    mTime.timeInfo.flags |= kClockSourceChanged;
    return ASE_OK;
}

// The host fills in channel and isInput; the rest is written here. If the device doesn't answer,
// the name stays empty and the group 0.
ASIOError PellamASIO::getChannelInfo(ASIOChannelInfo* info)
{
    if (!info)
        return ASE_InvalidParameter;
    VX::CAutoLock hold(&mLock);
    bool input = info->isInput != ASIOFalse;
    int32_t total = input ? mTotalInputs : mTotalOutputs;
    if (info->channel < 0 || info->channel >= total)
        return ASE_InvalidParameter;
    info->type = ASIOSTInt32LSB;
    info->channelGroup = 0;
    info->isActive = ASIOFalse;
    // Only the first `active` entries count. AllocateBuffers fills them, so a channel shows as
    // active only while it has buffers.
    const int32_t* selection = input ? mInputSelection : mOutputSelection;
    int32_t active = input ? mActiveInputs : mActiveOutputs;
    for (int32_t k = 0; k < active; ++k)
        if (selection[k] == info->channel)
            info->isActive = ASIOTrue;
    // Turns the host's channel number into a slot and the channel's number within that device.
    const ChannelRef& ref = (input ? mInputMap : mOutputMap)[info->channel];
    ChannelInfoData data{};
    std::memset(info->name, 0, sizeof info->name);
    if (mSlots[ref.slot].RequestIndexed(StreamingPropertySet::Guid,
                                        input ? StreamingPropertySet::InputChannelInfo
                                              : StreamingPropertySet::OutputChannelInfo,
                                        ref.channel, &data, sizeof data))
    {
        // Keeps the low byte of each character and stops one short of the end, so the zero from
        // the memset above still terminates a name that fills the field.
        for (size_t i = 0; i < sizeof info->name - 1 && data.Name[i]; ++i)
            info->name[i] = static_cast<char>(data.Name[i] & 0xFF);
        info->channelGroup = static_cast<int32_t>(data.Group);
    }
    return ASE_OK;
}

ASIOError PellamASIO::future(int32_t selector, void* opt)
{
    switch (selector)
    {
    case kAsioEnableTimeCodeRead:
    case kAsioDisableTimeCodeRead:
    {
        VX::CAutoLock hold(&mLock);
        mTimeCodeRead = selector == kAsioEnableTimeCodeRead;
        return ASE_SUCCESS;
    }
    case kAsioSetInputMonitor:
        // The only selector here that reads opt; SetInputMonitor refuses a null one.
        return SetInputMonitor(static_cast<const ASIOInputMonitor*>(opt));
    case kAsioCanInputMonitor:
    case kAsioCanTimeInfo:
    case kAsioCanTimeCode:
        // In ASIO, future answers yes with ASE_SUCCESS, which is a different value from ASE_OK; a
        // host testing for it would take ASE_OK as a no.
        return ASE_SUCCESS;
    default:
        return ASE_NotPresent;
    }
}
