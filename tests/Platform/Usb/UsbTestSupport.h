/*
 * Wraps a URB, its data buffer and its IRP in one reusable object, and builds on it a gtest
 * fixture that holds the pedal, the bus and the device. Plug comes first, then
 * SelectConfiguration, which stores the descriptor copy and the handle that SelectInterface reads.
 * The pipes these two yield go into IsochTransfer, which only builds its request: the caller sends
 * it and steps the clock with Frames. Completion runs through one routine that records its facts
 * before it wakes the waiter.
 */
#pragma once
// A USB bus with a simulated pedal plugged in, on the stepped kernel clock, and a small
// client that sends URBs to it the way a function driver does.
#include "Simulator/SimulatedPedal.h"
#include "Platform/Usb/UsbBus.h"
#include "Platform/Usb/UsbBusIf.h"
#include "Platform/Usb/UsbIoctl.h"
#include "Platform/Usb/Usbdlib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

constexpr LONGLONG kMs = 10000; // 100 ns units per millisecond (one bus frame)

// One URB in flight: its IRP, its block and the facts of its completion.
class UrbRequest
{
public:
    // Both vectors start zero-filled, so a URB field that no builder sets reads as 0.
    explicit UrbRequest(ULONG urbBytes, ULONG dataBytes = 0) : mUrb(urbBytes), mData(dataBytes)
    {
        KeInitializeEvent(&mDone, NotificationEvent, FALSE);
        // The header's length is 16 bits wide, so `urbBytes` has to stay below 65536.
        Urb()->UrbHeader.Length = static_cast<USHORT>(urbBytes);
    }
    ~UrbRequest()
    {
        // The IRP is this object's to free, since Completed keeps it from the I/O manager. Nothing
        // here cancels or waits, so a sent request must have completed before it is destroyed.
        if (mIrp)
            IoFreeIrp(mIrp);
    }
    // A request in flight holds raw pointers to this object and its URB, and a copy would free the
    // same IRP twice.
    UrbRequest(const UrbRequest&) = delete;
    UrbRequest& operator=(const UrbRequest&) = delete;

    PURB Urb() { return reinterpret_cast<PURB>(mUrb.data()); }
    UCHAR* Data() { return mData.data(); }
    ULONG DataBytes() const { return static_cast<ULONG>(mData.size()); }

    // Sends the request down to `device`; answers what IoCallDriver answered.
    NTSTATUS Send(PDEVICE_OBJECT device)
    {
        // The first Send sizes the IRP for that device's stack; later ones reuse it, so they need
        // a device whose stack fits.
        if (!mIrp)
            mIrp = IoAllocateIrp(static_cast<CCHAR>(device->StackSize + 1), FALSE);
        else
            IoReuseIrp(mIrp, STATUS_SUCCESS);
        // Reset before IoCallDriver, because the completion may run inside that call; clearing
        // afterwards would lose its signal and leave Call waiting.
        KeClearEvent(&mDone);
        mCompleted = false;
        PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(mIrp);
        next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
        next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
        next->Parameters.Others.Argument1 = Urb();
        // The three TRUEs ask for the routine on success, error and cancellation, so Done() turns
        // true whichever way the request ends.
        IoSetCompletionRoutine(mIrp, Completed, this, TRUE, TRUE, TRUE);
        return IoCallDriver(device, mIrp);
    }
    // Sends and waits: for requests the bus answers without the clock moving.
    NTSTATUS Call(PDEVICE_OBJECT device)
    {
        Send(device);
        // There is no timeout: a request that needs Frames to finish would block the very thread
        // that has to step the clock.
        KeWaitForSingleObject(&mDone, Executive, KernelMode, FALSE, nullptr);
        return Status();
    }
    // Needs an earlier Send, which is what allocates the IRP.
    void Cancel() { IoCancelIrp(mIrp); }

    // The acquire pairs with the release in Completed: once this reads true, the IRQL and thread
    // stored there are visible too.
    bool Done() const { return __atomic_load_n(&mCompleted, __ATOMIC_ACQUIRE); }
    NTSTATUS Status() const { return mIrp->IoStatus.Status; }
    KIRQL CompletionIrql() const { return mIrql; }
    std::thread::id CompletionThread() const { return mThread; }

private:
    static NTSTATUS Completed(PDEVICE_OBJECT, PIRP, PVOID context)
    {
        auto* self = static_cast<UrbRequest*>(context);
        self->mIrql = KeGetCurrentIrql();
        self->mThread = std::this_thread::get_id();
        __atomic_store_n(&self->mCompleted, true, __ATOMIC_RELEASE);
        KeSetEvent(&self->mDone, IO_NO_INCREMENT, FALSE);
        // Stops the I/O manager from finishing with the IRP, which Status() still reads and a
        // later Send reuses.
        return STATUS_MORE_PROCESSING_REQUIRED;
    }

    std::vector<UCHAR> mUrb;
    std::vector<UCHAR> mData;
    PIRP mIrp = nullptr;
    KEVENT mDone;
    bool mCompleted = false;
    KIRQL mIrql = PASSIVE_LEVEL;
    std::thread::id mThread;
};

class PedalBusTest : public testing::Test
{
protected:
    void SetUp() override { KernelClockUseStepped(); }
    void TearDown() override
    {
        if (device)
            bus->Remove(device);
        bus.reset();
    }

    void Plug(const PedalIdentity& identity = {})
    {
        // Also serves a second plug-in within a test. The old bus goes before `pedal` is replaced,
        // as it was given a raw pointer to it. The stored configuration handle is not reset, so
        // SelectConfiguration has to run again.
        if (device)
            bus->Remove(device);
        bus.reset();
        pedal = std::make_unique<SimulatedPedal>(identity);
        bus = std::make_unique<UsbBus>();
        device = bus->Plug(pedal.get());
    }

    // A class request to the AudioControl entity `entity`; answers the IRP status and, for a
    // request to the pedal, fills `data` and `length`.
    NTSTATUS ClassRequest(bool in, UCHAR request, USHORT value, USHORT index, std::vector<UCHAR>* data)
    {
        UrbRequest call(sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST));
        UsbBuildVendorRequest(call.Urb(), URB_FUNCTION_CLASS_INTERFACE, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                              in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0, 0, request, value, index,
                              data->data(), static_cast<ULONG>(data->size()));
        NTSTATUS status = call.Call(device);
        lastUsbdStatus = call.Urb()->UrbHeader.Status;
        // On entry the vector's size is the room offered; for an IN request it becomes the length
        // the URB reports, so 4 bytes offered and 1 answered leaves a size of 1.
        if (in)
            data->resize(call.Urb()->UrbControlVendorClassRequest.TransferBufferLength);
        return status;
    }

    // Selects the pedal's configuration with every interface at setting 0 and answers the
    // request, whose interface information then holds the pipes.
    std::unique_ptr<UrbRequest> SelectConfiguration()
    {
        std::vector<UCHAR> configuration = pedal->EnumeratedConfiguration(1);
        // Kept in the fixture because the descriptor pointers below point into it and
        // SelectInterface parses it again later.
        configurationCopy = configuration;
        auto* descriptor = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(configurationCopy.data());
        std::vector<USBD_INTERFACE_LIST_ENTRY> list;
        // Takes interface numbers to run from 0 without gaps: with 3 interfaces it looks up 0, 1
        // and 2.
        for (LONG number = 0; number < descriptor->bNumInterfaces; ++number)
            list.push_back(
                {USBD_ParseConfigurationDescriptorEx(descriptor, descriptor, number, 0, -1, -1, -1), nullptr});
        // The entry with a null descriptor ends the list.
        list.push_back({nullptr, nullptr});
        PURB built = USBD_CreateConfigurationRequestEx(descriptor, list.data());
        auto call = std::make_unique<UrbRequest>(built->UrbHeader.Length);
        std::memcpy(call->Urb(), built, built->UrbHeader.Length);
        ExFreePool(built);
        EXPECT_EQ(call->Call(device), STATUS_SUCCESS);
        configurationHandle = call->Urb()->UrbSelectConfiguration.ConfigurationHandle;
        return call;
    }

    // Selects `setting` of `interface`; answers its pipes.
    std::vector<USBD_PIPE_INFORMATION> SelectInterface(UCHAR interface, UCHAR setting,
                                                       NTSTATUS expected = STATUS_SUCCESS)
    {
        auto* descriptor = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(configurationCopy.data());
        PUSB_INTERFACE_DESCRIPTOR found =
            USBD_ParseConfigurationDescriptorEx(descriptor, descriptor, interface, setting, -1, -1, -1);
        // A setting the descriptor lacks is still sent, with room for no pipes, so a test can pass
        // the failure it expects.
        ULONG pipes = found ? found->bNumEndpoints : 0;
        UrbRequest call(GET_SELECT_INTERFACE_REQUEST_SIZE(pipes));
        URB_SELECT_INTERFACE& request = call.Urb()->UrbSelectInterface;
        call.Urb()->UrbHeader.Function = URB_FUNCTION_SELECT_INTERFACE;
        request.ConfigurationHandle = configurationHandle;
        request.Interface.Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
        request.Interface.InterfaceNumber = interface;
        request.Interface.AlternateSetting = setting;
        EXPECT_EQ(call.Call(device), expected);
        // Copied out because `call` ends here. The count starts at 0, so the result is empty
        // unless the bus fills it in.
        return std::vector<USBD_PIPE_INFORMATION>(request.Interface.Pipes,
                                                  request.Interface.Pipes + request.Interface.NumberOfPipes);
    }

    // Moves the kernel clock on by whole bus frames.
    void Frames(ULONG count) { KernelClockAdvance(count * kMs); }

    // Declared before `bus` so that it is destroyed after it.
    std::unique_ptr<SimulatedPedal> pedal;
    std::unique_ptr<UsbBus> bus;
    PDEVICE_OBJECT device = nullptr;
    std::vector<UCHAR> configurationCopy;
    USBD_CONFIGURATION_HANDLE configurationHandle = nullptr;
    USBD_STATUS lastUsbdStatus = 0;
};

// An isochronous transfer of `packets` packets of `packetBytes` each on `pipe`.
inline std::unique_ptr<UrbRequest> IsochTransfer(const USBD_PIPE_INFORMATION& pipe, ULONG packets, ULONG packetBytes,
                                                 ULONG startFrame, bool asap = false)
{
    // The request owns the buffer for all packets: 8 packets of 192 bytes take 1536 bytes, at
    // offsets 0, 192 and so on to 1344.
    auto transfer = std::make_unique<UrbRequest>(GET_ISO_URB_SIZE(packets), packets * packetBytes);
    URB_ISOCH_TRANSFER& request = transfer->Urb()->UrbIsochronousTransfer;
    transfer->Urb()->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
    request.PipeHandle = pipe.PipeHandle;
    // The direction bit of the endpoint address decides: 0x81 is IN, 0x01 is OUT.
    bool in = (pipe.EndpointAddress & USB_ENDPOINT_DIRECTION_MASK) != 0;
    request.TransferFlags =
        (in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0) | (asap ? USBD_START_ISO_TRANSFER_ASAP : 0);
    request.TransferBufferLength = transfer->DataBytes();
    request.TransferBuffer = transfer->Data();
    request.StartFrame = startFrame;
    request.NumberOfPackets = packets;
    for (ULONG i = 0; i < packets; ++i)
        request.IsoPacket[i].Offset = i * packetBytes;
    return transfer;
}

// Reads a little-endian 32-bit sample at any alignment. Each byte is widened to unsigned before
// its shift, so a top byte of 0x80 or more does not overflow a signed int: 01 02 03 80 gives
// 0x80030201, a negative sample.
inline int32_t SampleAt(const UCHAR* bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}
