// StreamingPropertySet of the control filter: what the ASIO driver asks of the device and of
// its handle's AsioStreamClient. Refusals are STATUS_UNSUCCESSFUL.
#include "Streaming/ControlFilter/ControlProperties.h"
#include "Streaming/ControlFilter/ControlRequest.h"
#include "Streaming/AudioDevice/ProductTables.h"
#include "Streaming/ControlFilter/DriverValues.h"

namespace
{
using namespace StreamingPropertySet;
using namespace ControlRequests;

// Fills the list with the clock sources the hardware offers. It needs only the hardware object,
// not a ready device, so the list can be read while streaming requests are refused.
CONTROL_HANDLER(GetClockSourceList)
{
    if (!r.Hardware)
        return STATUS_UNSUCCESSFUL;
    ClockSelection selection;
    r.Hardware->GetClockSelection(&selection);
    auto* list = static_cast<ClockSourceListData*>(data);
    // The hardware's count is cut to the size of the name table, because the loop below indexes
    // that table. With 6 sources and 4 names the program would see 4 entries.
    list->Count = selection.Count < Product::kClockSourceNameCount ? selection.Count : Product::kClockSourceNameCount;
    for (ULONG i = 0; i < list->Count; ++i)
    {
        // The whole entry is assigned first, which zeroes Name; the copy loop stops before the
        // terminator and relies on those zeros to end the string. The last number is 1 for the
        // selected source only. If the selection lies beyond the shortened list, no entry is
        // marked.
        list->Entries[i] = {static_cast<int32_t>(i), 0, 0, selection.Selected == i ? 1 : 0, {}};
        for (ULONG c = 0; Product::kClockSourceNames[i][c]; ++c)
            list->Entries[i].Name[c] = Product::kClockSourceNames[i][c];
    }
    return STATUS_SUCCESS;
}

// Shares the list layout with the GET, but reads just the first entry's Index; Count and the
// remaining entries are ignored. The index is passed on unchecked here, and the hardware's own
// status is the answer.
CONTROL_HANDLER(SetClockSourceList)
{
    if (!r.Hardware)
        return STATUS_UNSUCCESSFUL;
    // The first entry's index names the source.
    return r.Hardware->SelectClockSource(static_cast<ClockSourceListData*>(data)->Entries[0].Index);
}

// Has no readiness test: it reports the state of this handle's own client, not of the device as a
// whole, and so also answers when there is no hardware.
CONTROL_HANDLER(GetStreamRunning)
{
    U32(data) = r.Client->Asio().IsStreaming() ? 1 : 0;
    return STATUS_SUCCESS;
}

// The buffer maps and half events make the handle an ASIO streaming client.
void TakeOwnership(ControlRequests::Request& r, PIRP irp)
{
    // The owner is the file object the request came in on, read from the current stack location,
    // so this has to happen while the handler still holds the IRP.
    r.Client->Asio().SetOwner(IoGetCurrentIrpStackLocation(irp)->FileObject);
}

CONTROL_HANDLER(SetInputBufferMap)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    // The owner is set before the buffers are mapped, so MapBuffers already runs on a client that
    // has one. Output maps, start and stop follow the same order.
    TakeOwnership(r, irp);
    return r.Client->Asio().MapBuffers(/*input*/ true, *static_cast<BufferMapData*>(data));
}

CONTROL_HANDLER(SetOutputBufferMap)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    TakeOwnership(r, irp);
    return r.Client->Asio().MapBuffers(/*input*/ false, *static_cast<BufferMapData*>(data));
}

// Unmapping does not touch the ownership, unlike mapping. The status tells only that the device
// was ready, not whether any buffers were mapped.
CONTROL_HANDLER(SetInputBufferUnmap)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    r.Client->Asio().UnmapBuffers(true);
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(SetOutputBufferUnmap)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    r.Client->Asio().UnmapBuffers(false);
    return STATUS_SUCCESS;
}

// Also while the device is powered down, when its hardware is not ready: the stream keeps its
// place, and the half the host gives back then counts at the resume.
CONTROL_HANDLER(SetOutputReady)
{
    return r.Client->Asio().OutputReady();
}

// Run and Halt return the client's own status, so a refusal there reaches the program. Neither
// sets the owner; that is left to the map, start and stop requests.
CONTROL_HANDLER(SetStreamRun)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    return r.Client->Asio().Run();
}

CONTROL_HANDLER(SetStreamHalt)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    return r.Client->Asio().Halt();
}

// Serves both directions of StreamReserved, so that the id stays known to the property set and
// still gets a plain refusal.
CONTROL_HANDLER(Refuse)
{
    return STATUS_UNSUCCESSFUL;
}

CONTROL_HANDLER(SetStreamStart)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    auto* start = static_cast<StreamStartData*>(data);
    TakeOwnership(r, irp);
    r.Client->Asio().StartEvents(start->HalfOneDone, start->HalfZeroDone);
    return STATUS_SUCCESS;
}

// Takes no input beyond the request itself. It claims the handle just as the start does, so a stop
// that arrives first also sets the owner.
CONTROL_HANDLER(SetStreamStop)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    TakeOwnership(r, irp);
    r.Client->Asio().StopEvents();
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetStreamStatus)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    U32(data) = r.Client->Asio().TakeStatusFlags();
    return STATUS_SUCCESS;
}

// The IRP itself goes to the client, which may keep it. Once QueueStatusWait has answered
// STATUS_PENDING the IRP may be completed at any moment, so nothing here may touch it or its data
// after the call.
CONTROL_HANDLER(GetStatusWait)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    return r.Client->Asio().QueueStatusWait(irp);
}

CONTROL_HANDLER(SetStatusWaitRelease)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    r.Client->Asio().ReleaseStatusWait();
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetSamplePosition)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    LARGE_INTEGER frequency;
    ULONGLONG ticks = static_cast<ULONGLONG>(KeQueryPerformanceCounter(&frequency).QuadPart);
    ULONGLONG hz = static_cast<ULONGLONG>(frequency.QuadPart);
    // At 10 MHz, ticks * 1000000000 would pass 64 bits after about half an hour of counting.
    // Split, 25000001 ticks give 2 whole seconds and 5000001 ticks left over, which is 2000000000
    // + 500000100 = 2500000100 ns. A frequency of zero gives time 0 instead of a division by zero.
    auto* position = static_cast<SamplePositionData*>(data);
    // Whole seconds and the rest apart, so that no product overflows.
    position->TimeNs = hz ? ticks / hz * 1000000000ull + ticks % hz * 1000000000ull / hz : 0;
    // Read after the counter, so the time is never later than the moment the position was asked
    // for. Keep the two reads close together, as the program pairs them.
    position->Position = r.Client->Asio().SamplePosition();
    return STATUS_SUCCESS;
}

// Channels with equal kind codes in a row share a group.
NTSTATUS ChannelInfo(ControlRequests::Request& r, bool input, ULONG channel, PVOID data)
{
    if (!r.Hardware)
        return STATUS_UNSUCCESSFUL;
    StreamLayout layout;
    r.Hardware->GetLayout(&layout);
    ULONG count = input ? layout.CaptureChannels : layout.PlaybackChannels;
    const ULONG* kinds = input ? layout.InputKinds : layout.OutputKinds;
    const WCHAR* const* names = input ? layout.InputNames : layout.OutputNames;
    // The channel number comes from the requesting program; it has to be checked before it indexes
    // the kind and name tables below.
    if (channel >= count)
        return STATUS_UNSUCCESSFUL;
    auto* info = static_cast<ChannelInfoData*>(data);
    info->Group = 0;
    // Counts the changes of kind from channel 0 up to this one. With kinds 1, 1, 2, 2, 1, channel
    // 3 is in group 1 and channel 4 in group 2: a kind that comes back later opens a new group.
    // Without a kind table every channel is in group 0.
    for (ULONG j = 1; kinds && j <= channel; ++j)
        if (kinds[j] != kinds[j - 1])
            ++info->Group;
    // Clears the name so that no old buffer contents reach the program and a short name ends in
    // zeros. A missing table or name leaves it empty.
    RtlZeroMemory(info->Name, sizeof info->Name);
    const WCHAR* name = names ? names[channel] : nullptr;
    // At most 32 characters are copied; the rest of a longer name is dropped.
    for (ULONG i = 0; name && name[i] && i < 32; ++i)
        info->Name[i] = name[i];
    return STATUS_SUCCESS;
}

// Reading Index relies on the item table, which asks for sizeof(IndexedProperty) as the smallest
// property; KS refuses a shorter request before the handler runs.
CONTROL_HANDLER(GetInputChannelInfo)
{
    return ChannelInfo(r, /*input*/ true, reinterpret_cast<IndexedProperty*>(property)->Index, data);
}

CONTROL_HANDLER(GetOutputChannelInfo)
{
    return ChannelInfo(r, /*input*/ false, reinterpret_cast<IndexedProperty*>(property)->Index, data);
}

// The rate to test comes in as the data of a SET, and the answer is the status alone: success for
// a usable rate, STATUS_UNSUCCESSFUL otherwise.
CONTROL_HANDLER(SetSampleRateCheck)
{
    if (!r.Hardware)
        return STATUS_UNSUCCESSFUL;
    return r.Client->Asio().CheckRate(U32(data)) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

CONTROL_HANDLER(GetLatencies)
{
    if (!r.Hardware)
        return STATUS_SUCCESS;
    auto* latencies = static_cast<LatenciesData*>(data);
    // Start at zero because both values are copied out whatever the status, so a failing call that
    // sets neither cannot pass on stack contents.
    ULONG input = 0;
    ULONG output = 0;
    NTSTATUS status =
        r.Hardware->GetLatencies(r.Hardware->GetDeviceRate(), r.Client->Asio().EffectiveBufferSize(), &input, &output);
    latencies->Input = input;
    latencies->Output = output;
    return status;
}

CONTROL_HANDLER(GetBufferSizeLimits)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    auto* limits = static_cast<BufferSizeLimitsData*>(data);
    BufferSizeBounds bounds;
    // Unreadable bounds are answered with success and all zeros, so the program has to look at the
    // values, not only at the status. Otherwise the third value is the driver's own buffer size
    // setting, which does not come from the hardware's bounds.
    if (!ReadBufferSizeBounds(r.Hardware, &bounds))
    {
        *limits = {};
        return STATUS_SUCCESS;
    }
    *limits = {bounds.Minimum, bounds.Maximum, DriverValues::BufferSize(), bounds.Granularity};
    return STATUS_SUCCESS;
}

// Smallest property for the requests that carry no index. The handlers cast the property and data
// without checking lengths, so MinProperty and MinData in the table below must cover whatever each
// handler reads or writes.
constexpr ULONG kProperty = sizeof(KSPROPERTY);
}

// clang-format off
const KSPROPERTY_ITEM StreamingPropertyItems[] = {
    {.PropertyId = StreamingPropertySet::ClockSourceList, .GetPropertyHandler = GetClockSourceList, .MinProperty = kProperty, .MinData = sizeof(ClockSourceListData), .SetPropertyHandler = SetClockSourceList},
    {.PropertyId = StreamingPropertySet::StreamRunning, .GetPropertyHandler = GetStreamRunning, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = StreamingPropertySet::StreamReserved, .GetPropertyHandler = Refuse, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = Refuse},
    {.PropertyId = StreamingPropertySet::InputBufferMap, .MinProperty = kProperty, .MinData = sizeof(BufferMapData), .SetPropertyHandler = SetInputBufferMap},
    {.PropertyId = StreamingPropertySet::OutputBufferMap, .MinProperty = kProperty, .MinData = sizeof(BufferMapData), .SetPropertyHandler = SetOutputBufferMap},
    {.PropertyId = StreamingPropertySet::StreamStart, .MinProperty = kProperty, .MinData = sizeof(StreamStartData), .SetPropertyHandler = SetStreamStart},
    {.PropertyId = StreamingPropertySet::StreamStop, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetStreamStop},
    {.PropertyId = StreamingPropertySet::InputBufferUnmap, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetInputBufferUnmap},
    {.PropertyId = StreamingPropertySet::OutputBufferUnmap, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetOutputBufferUnmap},
    {.PropertyId = StreamingPropertySet::OutputReady, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetOutputReady},
    {.PropertyId = StreamingPropertySet::StreamRun, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetStreamRun},
    {.PropertyId = StreamingPropertySet::StreamHalt, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetStreamHalt},
    {.PropertyId = StreamingPropertySet::StreamStatus, .GetPropertyHandler = GetStreamStatus, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = StreamingPropertySet::StatusWait, .GetPropertyHandler = GetStatusWait, .MinProperty = kProperty, .MinData = StatusWaitDataSize},
    {.PropertyId = StreamingPropertySet::StatusWaitRelease, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetStatusWaitRelease},
    {.PropertyId = StreamingPropertySet::SamplePosition, .GetPropertyHandler = GetSamplePosition, .MinProperty = kProperty, .MinData = sizeof(SamplePositionData)},
    {.PropertyId = StreamingPropertySet::InputChannelInfo, .GetPropertyHandler = GetInputChannelInfo, .MinProperty = sizeof(IndexedProperty), .MinData = sizeof(ChannelInfoData)},
    {.PropertyId = StreamingPropertySet::OutputChannelInfo, .GetPropertyHandler = GetOutputChannelInfo, .MinProperty = sizeof(IndexedProperty), .MinData = sizeof(ChannelInfoData)},
    {.PropertyId = StreamingPropertySet::SampleRateCheck, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetSampleRateCheck},
    {.PropertyId = StreamingPropertySet::Latencies, .GetPropertyHandler = GetLatencies, .MinProperty = kProperty, .MinData = sizeof(LatenciesData)},
    {.PropertyId = StreamingPropertySet::BufferSizeLimits, .GetPropertyHandler = GetBufferSizeLimits, .MinProperty = kProperty, .MinData = sizeof(BufferSizeLimitsData)},
};
// clang-format on
const ULONG StreamingPropertyItemCount = sizeof StreamingPropertyItems / sizeof StreamingPropertyItems[0];
