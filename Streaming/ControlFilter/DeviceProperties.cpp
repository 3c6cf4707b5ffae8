// DevicePropertySet and DeviceRequestPropertySet of the control filter: device values for the
// device control server and the ASIO driver. Every refusal is STATUS_UNSUCCESSFUL without a
// change; "ready" means the device has its hardware model and that model is started.
#include "Streaming/ControlFilter/ControlProperties.h"
#include "Streaming/ControlFilter/ControlRequest.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/ControlFilter/ControlClient.h"
#include "Streaming/ControlFilter/DriverValues.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Engine/StreamHub.h"
#include "Streaming/Interface/PrivatePropertySets.h"

namespace
{
using namespace DevicePropertySet;
using namespace ControlRequests;

CONTROL_HANDLER(GetDeviceInfo)
{
    // An existing model is enough here, so the layout and names are also given while the device is
    // not started.
    if (!r.Hardware)
        return STATUS_UNSUCCESSFUL;
    StreamLayout layout;
    r.Hardware->GetLayout(&layout);
    auto* info = static_cast<DeviceInfoData*>(data);
    info->InputChannels = layout.CaptureChannels;
    info->OutputChannels = layout.PlaybackChannels;
    info->ProductId = r.Hardware->GetProductId();
    info->AlwaysOne = 1;
    info->AlwaysZero = 0;
    // Clearing the whole field first gives the name its terminator: the loop below stops one byte
    // short of the end, and a null name leaves the field empty.
    RtlZeroMemory(info->ProductName, sizeof info->ProductName);
    const char* name = r.Hardware->GetProductNameA();
    for (ULONG i = 0; name && name[i] && i < sizeof info->ProductName - 1; ++i)
        info->ProductName[i] = name[i];
    for (ULONG i = 0; layout.InputKinds && i < layout.CaptureChannels && i < 36; ++i)
        info->InputKinds[i] = layout.InputKinds[i];
    for (ULONG i = 0; layout.OutputKinds && i < layout.PlaybackChannels && i < 36; ++i)
        info->OutputKinds[i] = layout.OutputKinds[i];
    info->Reserved = 0;
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetVersionInfo)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    auto* version = static_cast<VersionInfoData*>(data);
    version->DriverVersion[0] = 7;
    version->DriverVersion[1] = 0;
    version->DriverVersion[2] = 0;
    version->DriverVersion[3] = 3502;
    version->Reserved = 0;
    ULONG words[4];
    NTSTATUS status = r.Hardware->GetFirmwareVersions(&words[0], &words[1], &words[2], &words[3]);
    for (ULONG i = 0; i < 4; ++i)
        version->DeviceVersion[i] = words[i];
    return status;
}

// The value is accepted and dropped: no state changes, and the SET succeeds even when the client
// has no device.
CONTROL_HANDLER(SetClientFlag)
{
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetSampleRate)
{
    if (!r.Hardware)
        return STATUS_UNSUCCESSFUL;
    U32(data) = r.Hardware->GetDeviceRate();
    return STATUS_SUCCESS;
}

// The buffer size each client takes after a rate change, walked under the list lock.
void OtherClientRateSelected(PKSFILTER filter, PVOID)
{
    // Filters without a client are skipped, and a size of 0 leaves the client as it is.
    // SetOwnBufferSize is called directly instead of through ApplyBufferSize, so this walk stores
    // no driver-wide size and raises no change event for each client.
    if (ControlClient* client = ControlClient::FromFilter(filter))
        if (ULONG size = client->Asio().SizeAfterRateChange())
            client->Asio().SetOwnBufferSize(size);
}

NTSTATUS ApplyBufferSize(Request& r, ULONG frames);

// The device runs at the rate a SET asked for, and a refusal changes nothing, neither now nor
// when streams stop later: what every client reads of the rate is the device's own.
CONTROL_HANDLER(SetSampleRate)
{
    if (!r.Ready || !r.Streams)
        return STATUS_UNSUCCESSFUL;
    ULONG rate = U32(data);
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    StreamLayout layout;
    r.Streams->GetLayout(&layout);
    ULONG index;
    // The two checks come first, so a rate that is not listed or not supported never reaches
    // SetRate. The index counts within the snapshot taken above, which is why the snapshot's
    // LayoutId goes along with it. SetRate answers with a rate, and one that differs from the
    // request counts as a refusal that leaves the buffer sizes alone.
    if (FindRate(layout, rate, &index) && r.Hardware->IsRateSupported(rate) &&
        r.Streams->SetRate(&layout.LayoutId, index) == rate)
    {
        // The requesting client takes a size legal at the new rate as a BufferSize SET would,
        // the others quietly.
        if (ULONG size = r.Client->Asio().SizeAfterRateChange())
            ApplyBufferSize(r, size);
        r.Device->ForEachControlFilter(OtherClientRateSelected, nullptr);
        status = STATUS_SUCCESS;
    }
    // Also after a refusal, so that clients read the real rate again.
    RaiseChanged(r.Device);
    return status;
}

CONTROL_HANDLER(GetBufferSize)
{
    // The size comes from the client alone, so this GET answers even when no device stands behind
    // the handle.
    U32(data) = r.Client->Asio().EffectiveBufferSize();
    return STATUS_SUCCESS;
}

// Every client but the one whose SET it was (`setter`) hears of a new driver-wide size.
void FlagBufferSizeChanged(PKSFILTER filter, PVOID setter)
{
    if (ControlClient* client = ControlClient::FromFilter(filter); client && client != setter)
        client->Asio().SetStatusFlags(StreamStatusBufferSizeChanged);
}

// Serves both SetBufferSize and the follow-up of a rate change. A client with an owner changes
// only its own size; one without an owner also changes the driver-wide size. Asking for the size
// already in force succeeds without an event, so a client that answers the change event by setting
// the same size starts no new round.
NTSTATUS ApplyBufferSize(Request& r, ULONG frames)
{
    AsioStreamClient& asio = r.Client->Asio();
    if (!asio.IsLegalSize(frames))
        return STATUS_UNSUCCESSFUL;
    if (!asio.Owner())
    {
        // The server's clients set the driver-wide size; every ASIO client learns of it.
        if (frames == DriverValues::BufferSize())
            return STATUS_SUCCESS;
        // Stored before the walk, so that a client that sees the flag and falls back on the
        // driver-wide size finds the new one. With 512 in force, a SET of 256 stores 256, flags
        // the others and then gives the setter 256 as its own size.
        DriverValues::SetBufferSize(frames);
        r.Device->ForEachControlFilter(FlagBufferSizeChanged, r.Client);
    }
    else if (frames == asio.OwnBufferSize())
        return STATUS_SUCCESS;
    asio.SetOwnBufferSize(frames);
    RaiseChanged(r.Device);
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(SetBufferSize)
{
    // ApplyBufferSize uses r.Device without testing it, so the test has to be made here.
    // SetSampleRate gets the same assurance from Ready.
    if (!r.Device)
        return STATUS_UNSUCCESSFUL;
    return ApplyBufferSize(r, U32(data));
}

CONTROL_HANDLER(SetNotifyEventRegister)
{
    auto* registration = static_cast<EventRegistrationData*>(data);
    return r.Client->RegisterNotifyEvent(registration->Event, IoGetCurrentIrpStackLocation(irp)->FileObject);
}

CONTROL_HANDLER(SetNotifyEventUnregister)
{
    r.Client->UnregisterNotifyEvent();
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetStreamingActive)
{
    if (!r.Streams)
        return STATUS_UNSUCCESSFUL;
    U32(data) = r.Streams->RunningCount() > 0 ? 1 : 0;
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetClockStatus)
{
    if (!r.Hardware)
        return STATUS_UNSUCCESSFUL;
    ULONG status = r.Hardware->PollClock();
    // States up to and including ClockStatusOtherRate pass unchanged; a higher one is reported as
    // ClockStatusNoValidClock.
    U32(data) = status <= ClockStatusOtherRate ? status : ClockStatusNoValidClock;
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(SetDeviceOption)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    // This device has no such option: the model refuses it and the request still succeeds.
    (void)r.Hardware->Unsupported3();
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetClockSourceSelect)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    ClockSelection selection;
    r.Hardware->GetClockSelection(&selection);
    auto* answer = static_cast<ClockSourceSelectData*>(data);
    // The Reserved field of the selection serves as the id of the list, and SetClockSourceSelect
    // compares it again to tell whether the caller's choice still belongs to the current list.
    answer->ListId = selection.Reserved;
    answer->Count = selection.Count;
    answer->Selected = selection.Selected;
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(SetClockSourceSelect)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    auto* wanted = static_cast<ClockSourceSelectData*>(data);
    ClockSelection selection;
    r.Hardware->GetClockSelection(&selection);
    // A different id means the caller chose from a list that is no longer current, so its index
    // could name another source. The choice is dropped, yet the SET succeeds; the caller learns
    // the real selection only by reading it back.
    if (selection.Reserved != wanted->ListId)
        return STATUS_SUCCESS;
    return r.Hardware->SelectClockSource(static_cast<LONG>(wanted->Selected));
}

CONTROL_HANDLER(GetClockSourceItem)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    return r.Hardware->GetClockSourceItem(reinterpret_cast<IndexedProperty*>(property)->Index,
                                          static_cast<UCHAR*>(data));
}

CONTROL_HANDLER(GetSampleRateInfo)
{
    if (!r.Held || !r.Streams)
        return STATUS_UNSUCCESSFUL;
    auto* info = static_cast<SampleRateInfoData*>(data);
    StreamLayout layout;
    ULONG current;
    // The layout and the current index come from two calls, and the layout may change between
    // them. Equal ids show that both belong to the same layout; otherwise both are read again.
    for (;;)
    {
        r.Hardware->GetLayout(&layout);
        if (layout.RateCount == 0)
        {
            *info = {0, 0, 0, NoSoleRateIndex};
            return STATUS_SUCCESS;
        }
        current = r.Hardware->GetCurrentRateIndex(&info->LayoutId);
        if (info->LayoutId == layout.LayoutId)
            break;
    }
    info->RateCount = layout.RateCount;
    // While a stream runs the rate cannot change: the current one is the only choice.
    info->SoleIndex = r.Streams->RunningCount() > 0 ? current : NoSoleRateIndex;
    // With no stream running, a sole choice is searched among the supported rates. Of 3 rates with
    // only index 2 supported, supported ends at 1 and found at 2, so SoleIndex becomes 2. With
    // none or several supported it stays NoSoleRateIndex, and so it does for a list of one rate,
    // which skips the search.
    if (info->SoleIndex == NoSoleRateIndex && layout.RateCount >= 2)
    {
        ULONG supported = 0;
        ULONG found = 0;
        for (ULONG i = 0; i < layout.RateCount; ++i)
            if (r.Hardware->IsRateSupported(layout.Rates[i]))
            {
                ++supported;
                found = i;
            }
        if (supported == 1)
            info->SoleIndex = found;
    }
    info->CurrentIndex = current;
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetSampleRateItem)
{
    if (!r.Held)
        return STATUS_UNSUCCESSFUL;
    ULONG index = reinterpret_cast<IndexedProperty*>(property)->Index;
    StreamLayout layout;
    r.Hardware->GetLayout(&layout);
    if (index >= layout.RateCount)
        return STATUS_UNSUCCESSFUL;
    auto* item = static_cast<SampleRateItemData*>(data);
    // The id goes out with the rate so that a caller walking the list can compare it with the one
    // from GetSampleRateInfo and notice a layout change between its calls.
    item->LayoutId = layout.LayoutId;
    item->Index = index;
    item->Rate = layout.Rates[index];
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(SetDeviceSetting)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    // The data is not read, and the model's status is passed on, unlike in SetDeviceOption, which
    // discards it.
    return r.Hardware->Unsupported1();
}

CONTROL_HANDLER(GetStatusFlag)
{
    // A device that is not ready reads as 0 instead of failing, so a caller cannot tell that case
    // from a cleared flag.
    U32(data) = r.Ready ? r.Hardware->GetSpareFlag() : 0;
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetUsbStatusFlag)
{
    U32(data) = r.Ready && r.Hardware->IsHighSpeed() ? 1 : 0;
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetDeviceStatusBlock)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    return r.Hardware->GetDeviceData(static_cast<UCHAR*>(data));
}

CONTROL_HANDLER(GetStatusWord)
{
    // Null from the start, so the answer is a defined 0 when the device is not ready or the call
    // leaves the value untouched. On a 64-bit system only the low 32 bits of the pointer-sized
    // value are returned.
    PVOID value = nullptr;
    if (r.Ready)
        (void)r.Hardware->NotImplemented(&value);
    U32(data) = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(value));
    return STATUS_SUCCESS;
}

// The window comes from user mode: it must lie inside the 64 x 64 block before any row is
// touched (counted in 64 bits, so that no sum wraps round).
bool WindowFits(const DeviceDataBlockData& block)
{
    // A start of 60 with 4 rows ends at 64 and fits; 61 with 4 gives 65 and does not. A start of
    // 0xFFFFFFFF with 1 row gives 0x100000000 and is refused, where a 32-bit sum would come to 0
    // and pass.
    return ULONGLONG{block.FirstRow} + block.RowCount <= DeviceDataBlockDimension &&
           ULONGLONG{block.FirstColumn} + block.ColumnCount <= DeviceDataBlockDimension;
}

// The data block as the device's matrix record; null when the device is not ready or the
// window does not fit.
DeviceMatrixRecord* ReadyWindow(Request& r, PVOID data)
{
    auto* block = static_cast<DeviceDataBlockData*>(data);
    if (!r.Ready || !WindowFits(*block))
        return nullptr;
    // The block is reinterpreted in place, not copied, so DeviceDataBlockData and
    // DeviceMatrixRecord must keep the same memory layout: a change to one needs the same change
    // to the other.
    return reinterpret_cast<DeviceMatrixRecord*>(block);
}

// The data buffer is input as well on this GET: the caller fills in the window, and the model then
// works on the same block.
CONTROL_HANDLER(GetDeviceDataBlock)
{
    DeviceMatrixRecord* record = ReadyWindow(r, data);
    return record ? r.Hardware->GetMatrix(record) : STATUS_UNSUCCESSFUL;
}

CONTROL_HANDLER(SetDeviceDataBlock)
{
    const DeviceMatrixRecord* record = ReadyWindow(r, data);
    return record ? r.Hardware->SetMatrix(record) : STATUS_UNSUCCESSFUL;
}

NTSTATUS ReadPeakMeters(Request& r, PVOID data, NTSTATUS (AudioDeviceBase::*read)(ULONG*))
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    return (r.Hardware->*read)(static_cast<PeakMetersData*>(data)->Peaks);
}

CONTROL_HANDLER(GetInputPeakMeters)
{
    return ReadPeakMeters(r, data, &AudioDeviceBase::ReadInputMeters);
}

CONTROL_HANDLER(GetOutputPeakMeters)
{
    return ReadPeakMeters(r, data, &AudioDeviceBase::ReadOutputMeters);
}

CONTROL_HANDLER(GetEngineSwitch)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    // False unless the model sets it, so the caller's value is defined even when the call fails;
    // the status of the call is still what is returned.
    bool enabled = false;
    NTSTATUS status = r.Hardware->IsEnabled(&enabled);
    U32(data) = enabled ? 1 : 0;
    return status;
}

CONTROL_HANDLER(SetEngineSwitch)
{
    if (!r.Ready)
        return STATUS_UNSUCCESSFUL;
    // Any nonzero value switches on, and whatever error the model gives is folded into
    // STATUS_UNSUCCESSFUL.
    return NT_SUCCESS(r.Hardware->SetEnabled(U32(data) > 0)) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// The request block travels in the property; the data buffer holds what goes to or comes
// from the device. The block's transfer length, once checked, comes back in *length.
NTSTATUS CheckDeviceRequest(PIRP irp, PKSIDENTIFIER property, PVOID data, Request& r, ULONG* length)
{
    if (!r.Hardware)
        return STATUS_UNSUCCESSFUL;
    if (!property || !data)
        return STATUS_INVALID_PARAMETER;
    auto* block = reinterpret_cast<DeviceRequestProperty*>(property);
    if (block->Selector != DeviceRequestSelector)
        return STATUS_UNSUCCESSFUL;
    // The length is the caller's: it must not reach beyond the data buffer.
    if (block->TransferLength > IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength)
        return STATUS_UNSUCCESSFUL;
    *length = block->TransferLength;
    return STATUS_SUCCESS;
}

CONTROL_HANDLER(GetDeviceRequest)
{
    ULONG length;
    NTSTATUS status = CheckDeviceRequest(irp, property, data, r, &length);
    if (!NT_SUCCESS(status))
        return status;
    // The checked length is handed on separately, so the model is given the very bound that was
    // compared with the buffer, along with the whole block as raw bytes.
    return r.Hardware->DeviceRequestGet(reinterpret_cast<const UCHAR*>(property), data, length);
}

CONTROL_HANDLER(SetDeviceRequest)
{
    ULONG length;
    NTSTATUS status = CheckDeviceRequest(irp, property, data, r, &length);
    if (!NT_SUCCESS(status))
        return status;
    return r.Hardware->DeviceRequestSet(reinterpret_cast<const UCHAR*>(property), data, length);
}

// These sizes go into MinProperty, which KS checks before it calls a handler. Items that read the
// property as an IndexedProperty need kIndexed; with kProperty a shorter request would pass, and
// Index would be read beyond its end.
constexpr ULONG kProperty = sizeof(KSPROPERTY);
constexpr ULONG kIndexed = sizeof(IndexedProperty);
}

// clang-format off
const KSPROPERTY_ITEM DevicePropertyItems[] = {
    {.PropertyId = DeviceInfo, .GetPropertyHandler = GetDeviceInfo, .MinProperty = kProperty, .MinData = sizeof(DeviceInfoData)},
    {.PropertyId = VersionInfo, .GetPropertyHandler = GetVersionInfo, .MinProperty = kProperty, .MinData = sizeof(VersionInfoData)},
    {.PropertyId = ClientFlag, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetClientFlag},
    {.PropertyId = SampleRate, .GetPropertyHandler = GetSampleRate, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetSampleRate},
    {.PropertyId = BufferSize, .GetPropertyHandler = GetBufferSize, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetBufferSize},
    {.PropertyId = NotifyEventRegister, .MinProperty = kProperty, .MinData = sizeof(EventRegistrationData), .SetPropertyHandler = SetNotifyEventRegister},
    {.PropertyId = NotifyEventUnregister, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetNotifyEventUnregister},
    {.PropertyId = StreamingActive, .GetPropertyHandler = GetStreamingActive, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = ClockStatus, .GetPropertyHandler = GetClockStatus, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = DeviceOption, .MinProperty = kProperty, .MinData = sizeof(DeviceOptionData), .SetPropertyHandler = SetDeviceOption},
    {.PropertyId = ClockSourceSelect, .GetPropertyHandler = GetClockSourceSelect, .MinProperty = kProperty, .MinData = sizeof(ClockSourceSelectData), .SetPropertyHandler = SetClockSourceSelect},
    {.PropertyId = ClockSourceItem, .GetPropertyHandler = GetClockSourceItem, .MinProperty = kIndexed, .MinData = sizeof(ClockSourceItemData)},
    {.PropertyId = SampleRateInfo, .GetPropertyHandler = GetSampleRateInfo, .MinProperty = kProperty, .MinData = sizeof(SampleRateInfoData)},
    {.PropertyId = SampleRateItem, .GetPropertyHandler = GetSampleRateItem, .MinProperty = kIndexed, .MinData = sizeof(SampleRateItemData)},
    {.PropertyId = DeviceSetting, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetDeviceSetting},
    {.PropertyId = StatusFlag, .GetPropertyHandler = GetStatusFlag, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = UsbStatusFlag, .GetPropertyHandler = GetUsbStatusFlag, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = DeviceStatusBlock, .GetPropertyHandler = GetDeviceStatusBlock, .MinProperty = kProperty, .MinData = sizeof(DeviceStatusBlockData)},
    {.PropertyId = StatusWord, .GetPropertyHandler = GetStatusWord, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = DeviceDataBlock, .GetPropertyHandler = GetDeviceDataBlock, .MinProperty = kProperty, .MinData = sizeof(DeviceDataBlockData), .SetPropertyHandler = SetDeviceDataBlock},
    {.PropertyId = InputPeakMeters, .GetPropertyHandler = GetInputPeakMeters, .MinProperty = kProperty, .MinData = sizeof(PeakMetersData)},
    {.PropertyId = OutputPeakMeters, .GetPropertyHandler = GetOutputPeakMeters, .MinProperty = kProperty, .MinData = sizeof(PeakMetersData)},
    {.PropertyId = EngineSwitch, .GetPropertyHandler = GetEngineSwitch, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetEngineSwitch},
};
// clang-format on
const ULONG DevicePropertyItemCount = sizeof DevicePropertyItems / sizeof DevicePropertyItems[0];

// clang-format off
const KSPROPERTY_ITEM DeviceRequestPropertyItems[] = {
    {.PropertyId = DeviceRequestPropertySet::DeviceRequest, .GetPropertyHandler = GetDeviceRequest, .MinProperty = sizeof(DeviceRequestProperty), .MinData = DeviceRequestDataSize, .SetPropertyHandler = SetDeviceRequest},
};
// clang-format on
const ULONG DeviceRequestPropertyItemCount = 1;
