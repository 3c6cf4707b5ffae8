// Opening and closing: the descriptors, the configuration, the streaming settings and the
// stream table built from them.
#include "Streaming/Usb/UsbTransport.h"

#include "Platform/Usb/Usbdlib.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Usb/DescriptorWalk.h"

namespace
{
constexpr ULONG kPipeTag = PoolTag("Pipe");
constexpr ULONG kInfoTag = PoolTag("Info");
constexpr ULONG kUrbTag = PoolTag("Urb ");
constexpr ULONG kDescriptorTag = PoolTag("MUSB");
// Bounds the search for interface numbers, which may have gaps and so can run past the interface
// count of the configuration.
constexpr ULONG kMaxInterfaceNumbersTried = 257;
constexpr ULONG kAllOnes = 0xFFFFFFFF;

// A high-speed bus has 8 microframes per millisecond and an isochronous endpoint is served every
// 2^(bInterval-1) of them: bInterval 2 means every second microframe, so 8 / 2 = 4 packets. From 4
// upwards the answer is 1, as it is on a full-speed bus with its single frame per millisecond.
ULONG PacketsPerMillisecond(const USB_ENDPOINT_DESCRIPTOR* endpoint, bool highSpeed)
{
    if (!highSpeed)
        return 1;
    switch (endpoint->bInterval)
    {
    case 1:
        return 8;
    case 2:
        return 4;
    case 3:
        return 2;
    default:
        return 1;
    }
}

// Every descriptor of the configuration is well formed and lies within its wTotalLength.
bool IsWellFormed(PUCHAR configuration, ULONG length)
{
    // The smaller of the two lengths keeps the walk inside the buffer even when the descriptor
    // claims more than was read.
    const auto* descriptor = reinterpret_cast<const USB_CONFIGURATION_DESCRIPTOR*>(configuration);
    ULONG total = descriptor->wTotalLength < length ? descriptor->wTotalLength : length;
    DescriptorWalk walk(configuration, configuration + total);
    // The walk does the checking as it steps, so the body is empty and only the status it ends
    // with counts.
    while (walk.Next())
    {
    }
    return NT_SUCCESS(walk.Status());
}
}

// Only fields and kernel objects are set up here; nothing is asked of the device before Open or
// GetDeviceDescriptor.
UsbTransport::UsbTransport(KSDEVICE** holder, IRemoveLockOwner* removeLock)
    : mHolder(holder), mRemoveLock(removeLock), mHighSpeed(0), mBufferSizeFactor(2), mMaxPacketsPerUrb(2), mRunning(0),
      mMidiInRunning(0), mMidiInStopping(0), mConfigurations(), mConfigurationLengths(), mConfigurationIndex(0),
      mConfigurationHandle(nullptr), mDeviceDescriptor(nullptr), mBusInterface(), mBusInterfaceHeld(false), mStreams(),
      mStreamCount(0), mPlaybackStreamCount(0), mCaptureStreamCount(0), mBufferCache(), mMidiOutBatch(nullptr),
      mMidiOutFill(0), mMidiInCallback(nullptr), mMidiInContext(nullptr), mClockSourceId(0), mClockFixed(0),
      mClockSelectorId(0), mClockSourceCount(0), mClockSourceTerminalTypes(), mOpenParameters(), mStreamsSelected(0),
      mControlInterface(0), mNominalRate(0), mMeasuredRate(0), mMsPerTransfer(1), mLeaderCompletionTime(0),
      mCallbacks(), mStartOption(0), mLeader(nullptr), mSamplePosition(0), mCarry(0), mRateFraction(0),
      mFractionStep(0), mMsScheduled(0), mSchedule(), mBaseFrames(1), mMsFrameLimit(0), mFramesPerTransfer(0),
      mTransfersInFlight(0), mFrameRing(), mRingWrite(0), mRingRead(0), mRingSum(0), mRingCount(0), mSafetyLag(0),
      mFirstCycleShift(-1), mWindowFrames(0), mWindowMax(1), mErrorFlags(0), mCancellingThread(nullptr)
{
    KeInitializeMutex(&mRequestMutex, 0);
    KeInitializeEvent(&mPaceEvent, NotificationEvent, FALSE);
    KeInitializeSpinLock(&mStreamsLock);
    KeInitializeSpinLock(&mCancelLock);
    KeInitializeSpinLock(&mMidiCancelLock);
}

// The streams are stopped before their records and buffers go. RemoveStreams may move buffers into
// the cache, so the cache is emptied after it. After a Close the pointers are null and nothing is
// freed twice.
UsbTransport::~UsbTransport()
{
    StopStreams();
    if (mMidiOutBatch)
        ReleaseTransfer(mMidiOutBatch);
    RemoveStreams(-1);
    EmptyBufferCache();
    FreeConfigurations();
    if (mDeviceDescriptor)
        ExFreePoolWithTag(mDeviceDescriptor, kDescriptorTag);
}

// Only missing descriptors or a refused configuration make this fail. Each step builds on the one
// before: the descriptors give the configuration, the configuration gives the handle that the
// interface requests carry, and those requests fill the stream table.
NTSTATUS UsbTransport::Open(const UsbOpenParameters& parameters)
{
    QueryBusInterface();
    // GetDeviceDescriptor may have read the configurations already; they are then used as they
    // are.
    NTSTATUS status = mConfigurations[0] ? STATUS_SUCCESS : ReadDescriptors();
    if (!NT_SUCCESS(status))
        return status;
    ULONG count = ConfigurationCount();
    // The number counts from 1, and 0 or one out of range picks the last configuration. With two
    // configurations, 1 gives index 0, while 2, 0 and 5 all give index 1.
    ULONG index = parameters.ConfigurationNumber >= 1 && parameters.ConfigurationNumber <= count
                      ? parameters.ConfigurationNumber - 1
                      : count - 1;
    status = SelectConfiguration(index);
    if (!NT_SUCCESS(status))
        return status;
    // Stored before the next two calls, because SelectStreams takes the alternate settings from
    // here.
    mOpenParameters = parameters;
    // Each interface to be used goes to setting 0 first and only then to its chosen setting. The
    // result of this first pass does not matter to the outcome.
    SelectStreams(false);
    status = SelectStreams(true);
    // A failed streaming setting is logged and not returned, so the device still opens with
    // whatever streams could be set up.
    if (!NT_SUCCESS(status))
        DbgPrint("UsbTransport: the streaming settings could not be selected (0x%08X)\n", status);
    ScanClockEntities();
    return STATUS_SUCCESS;
}

// Takes the transport back to where Open can start over: with the configurations freed, the next
// Open reads the descriptors again.
void UsbTransport::Close()
{
    // Comes first because the steps below free the stream records and the buffers that running
    // transfers use.
    StopStreams();
    StopMidiInput();
    if (mMidiOutBatch)
    {
        ReleaseTransfer(mMidiOutBatch);
        mMidiOutBatch = nullptr;
        mMidiOutFill = 0;
    }
    FreeConfigurations();
    RemoveStreams(-1);
    EmptyBufferCache();
    if (mDeviceDescriptor)
    {
        ExFreePoolWithTag(mDeviceDescriptor, kDescriptorTag);
        mDeviceDescriptor = nullptr;
    }
    // The pool memory comes zeroed, so the request carries no configuration descriptor, which
    // tells the bus to unconfigure the device. If the allocation fails, the request is left out
    // and the rest of the closing still happens.
    if (auto* urb =
            static_cast<PURB>(ExAllocatePool2(POOL_FLAG_NON_PAGED, SELECT_CONFIGURATION_REQUEST_SIZE_NONE, kUrbTag)))
    {
        urb->UrbHeader.Length = SELECT_CONFIGURATION_REQUEST_SIZE_NONE;
        urb->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
        SubmitUrb(urb);
        ExFreePoolWithTag(urb, kUrbTag);
    }
    RemoveStreams(-1);
    EmptyBufferCache();
    mConfigurationHandle = nullptr;
    mStreamsSelected = 0;
    mClockSourceId = 0;
    mClockFixed = 0;
    mClockSelectorId = 0;
    mClockSourceCount = 0;
    RtlZeroMemory(mClockSourceTerminalTypes, sizeof mClockSourceTerminalTypes);
    if (mBusInterfaceHeld && mBusInterface.InterfaceDereference)
        mBusInterface.InterfaceDereference(mBusInterface.BusContext);
    // Cleared so that a second Close does not give the same reference back again.
    mBusInterfaceHeld = false;
}

// The transport keeps ownership, and the pointer holds until Close. The result of the read is not
// looked at, because the device descriptor may have arrived even when the configurations did not;
// null means that it did not.
const USB_DEVICE_DESCRIPTOR* UsbTransport::GetDeviceDescriptor()
{
    if (!mDeviceDescriptor)
        ReadDescriptors();
    return reinterpret_cast<const USB_DEVICE_DESCRIPTOR*>(mDeviceDescriptor);
}

// Null pointers are left behind, so repeated calls do no harm, and SelectInterface and
// ConfiguredSettingsHaveAudio take a null entry as having no configuration.
void UsbTransport::FreeConfigurations()
{
    for (ULONG i = 0; i < kMaxConfigurations; ++i)
    {
        if (mConfigurations[i])
            ExFreePoolWithTag(mConfigurations[i], kDescriptorTag);
        mConfigurations[i] = nullptr;
        mConfigurationLengths[i] = 0;
    }
}

// Reads only what is not held yet. One usable configuration is enough for success, but a malformed
// one discards them all.
NTSTATUS UsbTransport::ReadDescriptors()
{
    NTSTATUS status = STATUS_SUCCESS;
    if (!mDeviceDescriptor)
    {
        status = GetDescriptor(URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                               kDescriptorRetries, sizeof(USB_DEVICE_DESCRIPTOR), &mDeviceDescriptor);
        if (!NT_SUCCESS(status))
            return status;
    }
    if (mConfigurations[0])
        return STATUS_SUCCESS;
    ULONG configurations = reinterpret_cast<PUSB_DEVICE_DESCRIPTOR>(mDeviceDescriptor)->bNumConfigurations;
    if (configurations > kMaxConfigurations)
        configurations = kMaxConfigurations;
    for (ULONG i = 0; i < configurations; ++i)
    {
        // Each configuration is read twice: first its fixed header, to learn wTotalLength, then
        // that many bytes in a new buffer.
        PUCHAR head;
        status =
            GetDescriptor(URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, USB_CONFIGURATION_DESCRIPTOR_TYPE,
                          static_cast<UCHAR>(i), 0, kDescriptorRetries, sizeof(USB_CONFIGURATION_DESCRIPTOR), &head);
        // Leaves the loop without returning: configurations read before this one stay usable, and
        // the check after the loop decides the result.
        if (!NT_SUCCESS(status))
            break;
        ULONG total = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(head)->wTotalLength;
        ExFreePoolWithTag(head, kDescriptorTag);
        // A total shorter than the header itself cannot be true, and the second read would be too
        // small to hold the fields looked at below.
        if (total < sizeof(USB_CONFIGURATION_DESCRIPTOR))
        {
            status = STATUS_DEVICE_DATA_ERROR;
            break;
        }
        PUCHAR full;
        status = GetDescriptor(URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, USB_CONFIGURATION_DESCRIPTOR_TYPE,
                               static_cast<UCHAR>(i), 0, kDescriptorRetries, total, &full);
        if (!NT_SUCCESS(status))
            break;
        // A total that shrank between the reads passes, since IsWellFormed walks only the smaller
        // length.
        if (reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(full)->wTotalLength > total)
        {
            // It grew between the two reads: the rest of it was never read.
            ExFreePoolWithTag(full, kDescriptorTag);
            break;
        }
        if (!IsWellFormed(full, total))
        {
            // Nothing of a device that describes itself this way can be trusted.
            ExFreePoolWithTag(full, kDescriptorTag);
            // Drops the configurations accepted in earlier rounds too, so that no later call finds
            // them.
            FreeConfigurations();
            return STATUS_DEVICE_DATA_ERROR;
        }
        // From here the array owns the buffer, and FreeConfigurations frees it.
        mConfigurations[i] = full;
        mConfigurationLengths[i] = total;
    }
    // The status can still be a success here, when the device reports no configurations or the
    // first one grew between its reads, so an error is put in its place.
    if (!mConfigurations[0])
        return NT_SUCCESS(status) ? STATUS_DEVICE_DATA_ERROR : status;
    return STATUS_SUCCESS;
}

// The index must name a configuration that has been read. The stream table is replaced only once
// the bus has accepted the request; after a refusal the old table stands.
NTSTATUS UsbTransport::SelectConfiguration(ULONG index)
{
    auto* configuration = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(mConfigurations[index]);
    ULONG interfaces = configuration->bNumInterfaces;
    // One entry more than there are interfaces: the zeroed last one has a null descriptor, which
    // ends the list for USBD_CreateConfigurationRequestEx.
    auto* list = static_cast<PUSBD_INTERFACE_LIST_ENTRY>(
        ExAllocatePool2(POOL_FLAG_NON_PAGED, (interfaces + 1) * sizeof(USBD_INTERFACE_LIST_ENTRY), kInfoTag));
    if (!list)
        return STATUS_INSUFFICIENT_RESOURCES;
    ULONG found = 0;
    // Tries numbers in turn until every interface is found. With interfaces 0, 1 and 3, number 2
    // finds nothing and the loop ends after number 3. Setting 0 is the one looked up for each.
    for (ULONG number = 0; number < kMaxInterfaceNumbersTried && found < interfaces; ++number)
        if (PUSB_INTERFACE_DESCRIPTOR interface = USBD_ParseConfigurationDescriptorEx(
                configuration, configuration, static_cast<LONG>(number), 0, -1, -1, -1))
            list[found++].InterfaceDescriptor = interface;
    // A configuration that lists fewer interfaces than it announces gets no request at all.
    PURB urb = found == interfaces ? USBD_CreateConfigurationRequestEx(configuration, list) : nullptr;
    if (!urb)
    {
        ExFreePoolWithTag(list, kInfoTag);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS status = SubmitUrb(urb);
    if (NT_SUCCESS(status))
    {
        mConfigurationHandle = urb->UrbSelectConfiguration.ConfigurationHandle;
        mConfigurationIndex = index;
        RemoveStreams(-1);
        for (ULONG i = 0; i < found && NT_SUCCESS(status); ++i)
        {
            // Points into the request, so the request may be freed only after the pipes have been
            // copied out.
            PUSBD_INTERFACE_INFORMATION info = list[i].Interface;
            ULONG pipes = info->NumberOfPipes;
            // Keeps the pipe index within the endpoints the descriptor has, since ParseEndpoint is
            // given the same index.
            if (pipes > list[i].InterfaceDescriptor->bNumEndpoints)
                pipes = list[i].InterfaceDescriptor->bNumEndpoints;
            for (ULONG p = 0; p < pipes && mStreamCount < kMaxStreams; ++p)
            {
                auto* stream = PoolNew<StreamRecord>(kPipeTag);
                if (!stream)
                {
                    status = STATUS_INSUFFICIENT_RESOURCES;
                    break;
                }
                stream->Pipe = info->Pipes[p];
                stream->InterfaceNumber = info->InterfaceNumber;
                // Starts out set, because a new stream has nothing in flight.
                KeInitializeEvent(&stream->Done, NotificationEvent, TRUE);
                const USB_ENDPOINT_DESCRIPTOR* endpoint = nullptr;
                // An endpoint the parse cannot place stays in the table, of no known kind.
                ParseEndpoint(list[i].InterfaceDescriptor, p, &stream->Info, &endpoint);
                // The record is complete before it enters the table, so whoever walks the table
                // under this lock never meets a half-filled one.
                SpinLockGuard guard(mStreamsLock);
                mStreams[mStreamCount++] = stream;
            }
        }
    }
    // The library allocated this request under its own tag, hence the free without one.
    ExFreePool(urb);
    ExFreePoolWithTag(list, kInfoTag);
    return status;
}

// Selects a setting and rebuilds the interface's part of the stream table. Setting 0 only removes
// streams. The caller reassigns the channel offsets afterwards, as SelectStreams does.
NTSTATUS UsbTransport::SelectInterface(ULONG interfaceNumber, UCHAR setting)
{
    auto* configuration = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(mConfigurations[mConfigurationIndex]);
    if (!configuration)
        return STATUS_UNSUCCESSFUL;
    PUSB_INTERFACE_DESCRIPTOR interface = USBD_ParseConfigurationDescriptorEx(
        configuration, configuration, static_cast<LONG>(interfaceNumber), setting, -1, -1, -1);
    if (!interface)
        return STATUS_UNSUCCESSFUL;
    ULONG endpoints = interface->bNumEndpoints;
    ULONG size = GET_SELECT_INTERFACE_REQUEST_SIZE(endpoints);
    auto* urb = static_cast<PURB>(ExAllocatePool2(POOL_FLAG_NON_PAGED, size, kUrbTag));
    if (!urb)
        return STATUS_INSUFFICIENT_RESOURCES;
    urb->UrbHeader.Length = static_cast<USHORT>(size);
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_INTERFACE;
    URB_SELECT_INTERFACE& request = urb->UrbSelectInterface;
    request.ConfigurationHandle = mConfigurationHandle;
    request.Interface.Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(endpoints));
    request.Interface.InterfaceNumber = static_cast<UCHAR>(interfaceNumber);
    request.Interface.AlternateSetting = setting;
    for (ULONG i = 0; i < endpoints; ++i)
        request.Interface.Pipes[i].MaximumTransferSize = kAllOnes;
    NTSTATUS status = SubmitUrb(urb);
    // Done whatever the bus answered, and before new records are added, since it removes by
    // interface number and would take those as well. The buffers it releases can go to the cache,
    // where TakeBuffers finds them if the same setting is selected again.
    RemoveStreams(static_cast<LONG>(interfaceNumber));
    if (NT_SUCCESS(status) && setting != 0)
    {
        ULONG pipes = request.Interface.NumberOfPipes < endpoints ? request.Interface.NumberOfPipes : endpoints;
        for (ULONG j = 0; j < pipes && mStreamCount < kMaxStreams; ++j)
        {
            EndpointInfo info{};
            const USB_ENDPOINT_DESCRIPTOR* endpoint = nullptr;
            // Other endpoints of a streaming setting get no record, unlike in SelectConfiguration,
            // which keeps them all.
            if (!NT_SUCCESS(ParseEndpoint(interface, j, &info, &endpoint)) || !(info.IsAudioData || info.IsFeedback))
                continue;
            auto* stream = PoolNew<StreamRecord>(kPipeTag);
            if (!stream)
                break;
            stream->Pipe = request.Interface.Pipes[j];
            stream->InterfaceNumber = interfaceNumber;
            stream->AlternateSetting = setting;
            stream->Info = info;
            KeInitializeEvent(&stream->Done, NotificationEvent, TRUE);
            if (info.IsAudioData)
            {
                // Must follow the copy of the endpoint information, which would overwrite it.
                stream->Info.PacketsPerMs = PacketsPerMillisecond(endpoint, IsHighSpeed());
                // The bytes of one millisecond: packets of 100 bytes at 8 per millisecond give
                // 800. Each transfer buffer is this times mBufferSizeFactor.
                stream->TransferBytes = stream->Pipe.MaximumPacketSize * stream->Info.PacketsPerMs;
                // Without channels no frame size is known, so the stream stays in the table
                // without buffers and ChooseLeader passes it over.
                if (info.Channels && !TakeBuffers(stream))
                {
                    PoolDelete(stream, kPipeTag);
                    break;
                }
            }
            SpinLockGuard guard(mStreamsLock);
            mStreams[mStreamCount++] = stream;
        }
    }
    ExFreePoolWithTag(urb, kUrbTag);
    return status;
}

// The index into the settings is the interface number. A failure does not end the loop: the
// remaining interfaces are still switched, and the first error is returned.
NTSTATUS UsbTransport::SelectStreams(bool on)
{
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG i = 0; i < sizeof mOpenParameters.AlternateSettings; ++i)
    {
        UCHAR setting = mOpenParameters.AlternateSettings[i];
        // Zero marks an interface that is not used for streaming here, so it is not touched in
        // either direction.
        if (!setting)
            continue;
        NTSTATUS selected = SelectInterface(i, on ? setting : 0);
        if (NT_SUCCESS(status) && !NT_SUCCESS(selected))
            status = selected;
    }
    // Needed even after a failure, because the table has changed by then.
    AssignChannelOffsets();
    mStreamsSelected = on ? 1 : 0;
    return status;
}

// Numbers the channels of each direction in table order. Two capture streams of 2 channels get the
// offsets 0 and 2, from which LaneOf makes lanes 0 and 1. The counts start again from 0, as
// streams may have gone since the last call.
void UsbTransport::AssignChannelOffsets()
{
    SpinLockGuard guard(mStreamsLock);
    ULONG capture = 0, playback = 0;
    mCaptureStreamCount = 0;
    mPlaybackStreamCount = 0;
    for (ULONG i = 0; i < mStreamCount; ++i)
    {
        StreamRecord* stream = mStreams[i];
        if (!stream->Info.IsAudioData)
            continue;
        if (stream->Info.IsCapture)
        {
            stream->ChannelOffset = capture;
            capture += stream->Info.Channels;
            ++mCaptureStreamCount;
        }
        else
        {
            stream->ChannelOffset = playback;
            playback += stream->Info.Channels;
            ++mPlaybackStreamCount;
        }
    }
}

// Removes the streams of one interface, or all of them for a negative number. The streams must
// have nothing in flight, because their buffers and records go.
void UsbTransport::RemoveStreams(LONG interfaceNumber)
{
    // Holds the removed records until the lock is released, and has room for a full table.
    StreamRecord* removed[kMaxStreams];
    ULONG removedCount = 0;
    {
        SpinLockGuard guard(mStreamsLock);
        ULONG kept = 0;
        // Closes the gaps in place and keeps the order: from A, B, C with B removed, C moves to
        // index 1 and index 2 is cleared below.
        for (ULONG i = 0; i < mStreamCount; ++i)
        {
            StreamRecord* stream = mStreams[i];
            if (interfaceNumber < 0 || stream->InterfaceNumber == static_cast<ULONG>(interfaceNumber))
                removed[removedCount++] = stream;
            else
                mStreams[kept++] = stream;
        }
        for (ULONG i = kept; i < mStreamCount; ++i)
            mStreams[i] = nullptr;
        mStreamCount = kept;
    }
    // Outside the lock, since the records can no longer be reached through the table.
    for (ULONG i = 0; i < removedCount; ++i)
    {
        ReleaseBuffers(removed[i]);
        PoolDelete(removed[i], kPipeTag);
    }
}

// The MIDI answer comes from the table in either case; the audio answer does so only while the
// streaming settings are selected.
void UsbTransport::GetStreamKinds(bool* audio, bool* midi)
{
    *audio = false;
    *midi = false;
    bool selected;
    {
        SpinLockGuard guard(mStreamsLock);
        for (ULONG i = 0; i < mStreamCount; ++i)
        {
            *audio = *audio || mStreams[i]->Info.IsAudioData;
            *midi = *midi || mStreams[i]->Info.IsMidi;
        }
        selected = mStreamsSelected != 0;
    }
    // With the settings off, the audio streams have left the table, so the descriptors are asked
    // what the chosen settings would bring.
    if (!selected)
        *audio = ConfiguredSettingsHaveAudio();
}

// Works from the stored descriptors alone, without a request to the bus, and ends at the first
// audio-data endpoint. False before a configuration has been read or after Close has freed it.
bool UsbTransport::ConfiguredSettingsHaveAudio() const
{
    auto* configuration = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(mConfigurations[mConfigurationIndex]);
    if (!configuration)
        return false;
    for (ULONG i = 0; i < sizeof mOpenParameters.AlternateSettings; ++i)
    {
        UCHAR setting = mOpenParameters.AlternateSettings[i];
        // A setting of 0 gives a null interface, which the loop below takes as having no
        // endpoints.
        PUSB_INTERFACE_DESCRIPTOR interface =
            setting ? USBD_ParseConfigurationDescriptorEx(configuration, configuration, static_cast<LONG>(i), setting,
                                                          -1, -1, -1)
                    : nullptr;
        for (ULONG j = 0; interface && j < interface->bNumEndpoints; ++j)
        {
            EndpointInfo info{};
            const USB_ENDPOINT_DESCRIPTOR* endpoint = nullptr;
            if (NT_SUCCESS(ParseEndpoint(interface, j, &info, &endpoint)) && info.IsAudioData)
                return true;
        }
    }
    return false;
}
