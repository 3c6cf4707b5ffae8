// Requests on the default pipe and the bus's own pipe operations, run by the bus thread.
#include "Platform/Usb/UsbBusInternal.h"
#include "Platform/Usb/UsbDescriptorWalk.h"
#include "Platform/Usb/Usbdlib.h"

#include <algorithm>
#include <cstring>

namespace
{
// Carries out control requests for one port, with the bus lock already held. RunControlLocked
// picks a handler by URB function; the handler checks the URB's size, usually turns it into a
// setup packet through SendSetup, writes its results back into the URB and returns a status, which
// RunControlLocked hands to FinishLocked. Selecting a configuration or interface follows a fixed
// order: check everything, ask the device, cancel and deactivate the replaced pipes, then open the
// new ones. The descriptor pointers collected here point into the configuration's byte buffer, so
// that buffer has to outlive them.
struct AlternateSetting
{
    // Stays null when the configuration has no such setting; the callers test this before they use
    // the endpoints.
    const USB_INTERFACE_DESCRIPTOR* Interface = nullptr;
    std::vector<const USB_ENDPOINT_DESCRIPTOR*> Endpoints;
};

// The descriptor of interface `number`, setting `setting`, and its endpoints, in the device's
// own configuration.
AlternateSetting FindSetting(const std::vector<UCHAR>& configuration, UCHAR number, UCHAR setting)
{
    AlternateSetting found;
    // Too short for even the configuration header, so there is nothing to walk and the caller sees
    // a null Interface.
    if (configuration.size() < sizeof(USB_CONFIGURATION_DESCRIPTOR))
        return found;
    UsbDescriptorWalk walk =
        UsbDescriptorWalk::OfConfiguration(reinterpret_cast<const USB_CONFIGURATION_DESCRIPTOR*>(configuration.data()),
                                           static_cast<ULONG>(configuration.size()));
    while (const USB_COMMON_DESCRIPTOR* descriptor = walk.Next())
    {
        if (descriptor->bDescriptorType == USB_INTERFACE_DESCRIPTOR_TYPE &&
            descriptor->bLength >= sizeof(USB_INTERFACE_DESCRIPTOR))
        {
            // Endpoints follow their interface descriptor, so the next interface descriptor of
            // whatever number ends the list. Without this stop, the endpoints of later settings
            // would be added to this one.
            if (found.Interface)
                break;
            const auto* interface = reinterpret_cast<const USB_INTERFACE_DESCRIPTOR*>(descriptor);
            if (interface->bInterfaceNumber == number && interface->bAlternateSetting == setting)
                found.Interface = interface;
        }
        else if (found.Interface && descriptor->bDescriptorType == USB_ENDPOINT_DESCRIPTOR_TYPE &&
                 descriptor->bLength >= sizeof(USB_ENDPOINT_DESCRIPTOR))
        {
            // Endpoints seen before the match are passed over, because found.Interface is still
            // null for them.
            found.Endpoints.push_back(reinterpret_cast<const USB_ENDPOINT_DESCRIPTOR*>(descriptor));
        }
    }
    return found;
}

// How many isochronous packets one millisecond frame holds; everything other than a high-speed
// isochronous endpoint counts as 1.
ULONG PacketsPerFrame(const USB_ENDPOINT_DESCRIPTOR* endpoint, bool highSpeed)
{
    if (!highSpeed || (endpoint->bmAttributes & USB_ENDPOINT_TYPE_MASK) != USB_ENDPOINT_TYPE_ISOCHRONOUS)
        return 1;
    // At high speed bInterval 1 to 4 serves the endpoint every 1, 2, 4 or 8 microframes.
    UCHAR interval = std::clamp<UCHAR>(endpoint->bInterval, 1, 4);
    // bInterval 1 gives 8 >> 0 = 8 packets per frame, 3 gives 8 >> 2 = 2, and 4 gives 1. A value
    // of 0 is clamped to 1 and also gives 8.
    return 8u >> (interval - 1);
}

// Fills the interface information of `setting` with one new pipe per endpoint.
void OpenPipes(UsbBusPort* port, PUSBD_INTERFACE_INFORMATION info, const AlternateSetting& setting)
{
    // The caller must have checked that info has room for one Pipes entry per endpoint, since the
    // loop below writes them all without looking at info->Length.
    bool highSpeed = port->Function->IsHighSpeed();
    const USB_INTERFACE_DESCRIPTOR* interface = setting.Interface;
    info->Class = interface->bInterfaceClass;
    info->SubClass = interface->bInterfaceSubClass;
    info->Protocol = interface->bInterfaceProtocol;
    // The handle is the descriptor's address inside the configuration buffer, so it holds only as
    // long as port->Configuration keeps that buffer.
    info->InterfaceHandle = const_cast<USB_INTERFACE_DESCRIPTOR*>(interface);
    info->NumberOfPipes = static_cast<ULONG>(setting.Endpoints.size());
    for (ULONG i = 0; i < info->NumberOfPipes; ++i)
    {
        const USB_ENDPOINT_DESCRIPTOR* endpoint = setting.Endpoints[i];
        auto pipe = std::make_unique<UsbPipe>();
        pipe->Endpoint = endpoint->bEndpointAddress;
        pipe->Interface = interface->bInterfaceNumber;
        pipe->Type = static_cast<USBD_PIPE_TYPE>(endpoint->bmAttributes & USB_ENDPOINT_TYPE_MASK);
        // Only the low 11 bits are the packet size; the bits above them ask for extra transactions
        // per microframe and are dropped. For example 0x1400 becomes 0x400, 1024 bytes.
        pipe->MaximumPacketSize = static_cast<USHORT>(endpoint->wMaxPacketSize & 0x7FF);
        pipe->Interval = endpoint->bInterval;
        pipe->PacketsPerFrame = PacketsPerFrame(endpoint, highSpeed);
        pipe->Active = true;
        USBD_PIPE_INFORMATION& out = info->Pipes[i];
        out.MaximumPacketSize = pipe->MaximumPacketSize;
        out.EndpointAddress = pipe->Endpoint;
        out.Interval = pipe->Interval;
        out.PipeType = pipe->Type;
        // The driver's handle is the address of the UsbPipe itself. It survives growth of
        // port->Pipes, because the vector moves only the owning pointers and not the pipes.
        out.PipeHandle = pipe.get();
        out.PipeFlags = 0;
        port->Pipes.push_back(std::move(pipe));
    }
}

// Tells whether memory up to `end`, exclusive, lies within the length the URB claims for itself;
// an `end` exactly at the URB's last byte plus one still fits.
bool FitsIn(PURB urb, const void* end)
{
    return reinterpret_cast<const UCHAR*>(end) <= reinterpret_cast<const UCHAR*>(urb) + urb->UrbHeader.Length;
}

// Sends one setup packet to the device. On entry *length is the size of the buffer, on return the
// number of bytes the device reports.
USBD_STATUS SendSetup(IUsbFunction* device, UCHAR requestType, UCHAR request, USHORT value, USHORT index, UCHAR* data,
                      ULONG* length)
{
    USB_DEFAULT_PIPE_SETUP_PACKET setup{requestType, request, value, index,
                                        static_cast<USHORT>(std::min<ULONG>(*length, 0xFFFF))};
    // wLength has 16 bits, so a request for 70000 bytes goes out as 65535. The reported length is
    // cut to the same limit afterwards, so a device that claims more cannot make a caller report
    // bytes beyond what was asked for.
    ULONG room = setup.wLength;
    *length = room;
    USBD_STATUS status = device->Control(setup, data, length);
    *length = std::min(*length, room);
    return status;
}
}

void UsbBus::RunControlLocked(UsbBusPort* port, UsbTransfer* transfer, ULONG now)
{
    PURB urb = transfer->Urb;
    // This start value is what a frame number request with too short a URB ends with, as that case
    // sets a status only on success.
    USBD_STATUS status = USBD_STATUS_INVALID_PARAMETER;
    bool reachesDevice = true;
    switch (urb->UrbHeader.Function)
    {
    case URB_FUNCTION_SELECT_CONFIGURATION:
        status = SelectConfigurationLocked(port, urb);
        break;
    case URB_FUNCTION_SELECT_INTERFACE:
        status = SelectInterfaceLocked(port, urb);
        break;
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE:
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_ENDPOINT:
        status = DescriptorRequestLocked(port, urb);
        break;
    case URB_FUNCTION_GET_CURRENT_FRAME_NUMBER:
        // The bus answers this one itself, so the device's completion delay must not be applied to
        // it.
        reachesDevice = false;
        if (urb->UrbHeader.Length >= sizeof(URB_GET_CURRENT_FRAME_NUMBER))
        {
            urb->UrbGetCurrentFrameNumber.FrameNumber = now;
            status = USBD_STATUS_SUCCESS;
        }
        break;
    case URB_FUNCTION_ABORT_PIPE:
    case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL:
    case URB_FUNCTION_SYNC_RESET_PIPE:
    case URB_FUNCTION_SYNC_CLEAR_STALL:
        reachesDevice = false;
        status = PipeRequestLocked(port, urb, now);
        break;
    // Everything else is tried as a vendor or class request, whose own switch refuses functions it
    // does not know.
    default:
        status = VendorOrClassRequestLocked(port, urb);
        break;
    }
    // The request has run by now; the delay only moves the frame in which its completion falls
    // due.
    ULONG delay = reachesDevice ? port->Function->CompletionDelay(0) : 0;
    FinishLocked(transfer, status, UsbdStatusToNtStatus(status), UsbDueFrame(now, delay));
}

USBD_STATUS UsbBus::DescriptorRequestLocked(UsbBusPort* port, PURB urb)
{
    if (urb->UrbHeader.Length < sizeof(URB_CONTROL_DESCRIPTOR_REQUEST))
        return USBD_STATUS_INVALID_PARAMETER;
    URB_CONTROL_DESCRIPTOR_REQUEST& request = urb->UrbControlDescriptorRequest;
    // A null buffer is accepted only together with a zero length.
    if (!request.TransferBuffer && request.TransferBufferLength)
        return USBD_STATUS_INVALID_PARAMETER;
    UCHAR recipient = urb->UrbHeader.Function == URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE      ? USB_REQUEST_TO_DEVICE
                      : urb->UrbHeader.Function == URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE ? USB_REQUEST_TO_INTERFACE
                                                                                              : USB_REQUEST_TO_ENDPOINT;
    ULONG length = request.TransferBufferLength;
    // wValue carries the descriptor type in its high byte and the index in its low byte: type 3
    // with index 2 becomes 0x0302. The language id travels in wIndex.
    USBD_STATUS status = SendSetup(port->Function, USB_REQUEST_DEVICE_TO_HOST | recipient, USB_REQUEST_GET_DESCRIPTOR,
                                   static_cast<USHORT>(request.DescriptorType << 8 | request.Index), request.LanguageId,
                                   static_cast<UCHAR*>(request.TransferBuffer), &length);
    // The caller reads the number of bytes received from this field, so a failed request reports 0
    // and not the size it asked for.
    request.TransferBufferLength = USBD_SUCCESS(status) ? length : 0;
    return status;
}

USBD_STATUS UsbBus::VendorOrClassRequestLocked(UsbBusPort* port, PURB urb)
{
    if (urb->UrbHeader.Length < sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST))
        return USBD_STATUS_INVALID_PARAMETER;
    URB_CONTROL_VENDOR_OR_CLASS_REQUEST& request = urb->UrbControlVendorClassRequest;
    if (!request.TransferBuffer && request.TransferBufferLength)
        return USBD_STATUS_INVALID_PARAMETER;
    // The defaults describe a class request to the device, so URB_FUNCTION_CLASS_DEVICE below has
    // nothing to change.
    UCHAR type = USB_REQUEST_CLASS;
    UCHAR recipient = USB_REQUEST_TO_DEVICE;
    switch (urb->UrbHeader.Function)
    {
    case URB_FUNCTION_VENDOR_DEVICE:
        type = USB_REQUEST_VENDOR;
        break;
    case URB_FUNCTION_VENDOR_INTERFACE:
        type = USB_REQUEST_VENDOR;
        recipient = USB_REQUEST_TO_INTERFACE;
        break;
    case URB_FUNCTION_VENDOR_ENDPOINT:
        type = USB_REQUEST_VENDOR;
        recipient = USB_REQUEST_TO_ENDPOINT;
        break;
    case URB_FUNCTION_CLASS_DEVICE:
        break;
    case URB_FUNCTION_CLASS_INTERFACE:
        recipient = USB_REQUEST_TO_INTERFACE;
        break;
    case URB_FUNCTION_CLASS_ENDPOINT:
        recipient = USB_REQUEST_TO_ENDPOINT;
        break;
    default:
        return USBD_STATUS_INVALID_URB_FUNCTION;
    }
    bool in = (request.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
    // Direction, type and recipient come from the transfer flags and the URB function alone; the
    // caller's reserved bits are masked so that they cannot alter those three fields. A vendor IN
    // request to an interface starts as 0x80 | 0x40 | 0x01 = 0xC1.
    UCHAR requestType =
        static_cast<UCHAR>((in ? USB_REQUEST_DEVICE_TO_HOST : 0) | type | recipient |
                           (request.RequestTypeReservedBits &
                            ~(USB_REQUEST_DEVICE_TO_HOST | USB_REQUEST_TYPE_MASK | USB_REQUEST_RECIPIENT_MASK)));
    ULONG length = request.TransferBufferLength;
    USBD_STATUS status = SendSetup(port->Function, requestType, request.Request, request.Value, request.Index,
                                   static_cast<UCHAR*>(request.TransferBuffer), &length);
    // An OUT request keeps the length it was submitted with, whatever its status.
    if (in)
        request.TransferBufferLength = USBD_SUCCESS(status) ? length : 0;
    return status;
}

USBD_STATUS UsbBus::PipeRequestLocked(UsbBusPort* port, PURB urb, ULONG now)
{
    if (urb->UrbHeader.Length < sizeof(URB_PIPE_REQUEST))
        return USBD_STATUS_INVALID_PARAMETER;
    UsbPipe* pipe = FindPipeLocked(port, urb->UrbPipeRequest.PipeHandle);
    if (!pipe)
        return USBD_STATUS_INVALID_PIPE_HANDLE;
    // Only an abort ends the pipe's pending transfers. The reset and clear-stall functions share
    // the other branch, which leaves queued transfers alone.
    if (urb->UrbHeader.Function == URB_FUNCTION_ABORT_PIPE)
        CancelPipeLocked(port, pipe, now); // the aborted ones complete before the abort itself
    else
        pipe->NextFrame = 0; // a reset restarts the isochronous schedule
    return USBD_STATUS_SUCCESS;
}

USBD_STATUS UsbBus::SelectConfigurationLocked(UsbBusPort* port, PURB urb)
{
    if (urb->UrbHeader.Length < SELECT_CONFIGURATION_REQUEST_SIZE_NONE)
        return USBD_STATUS_INVALID_PARAMETER;
    ULONG now = FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime()));
    URB_SELECT_CONFIGURATION& request = urb->UrbSelectConfiguration;
    // A null descriptor means deconfigure: value 0 skips the interface checks, sends
    // SET_CONFIGURATION 0, closes the active pipes and leaves a null configuration handle.
    UCHAR value = request.ConfigurationDescriptor ? request.ConfigurationDescriptor->bConfigurationValue : 0;
    std::vector<UCHAR> configuration;
    if (value)
    {
        // Only the configuration value is taken from the caller's descriptor; interfaces and
        // endpoints are looked up in the device's own copy.
        configuration = port->Function->EnumeratedConfiguration(value);
        if (configuration.size() < sizeof(USB_CONFIGURATION_DESCRIPTOR))
            return USBD_STATUS_INVALID_PARAMETER;
    }
    // Check every interface of the request before anything changes.
    struct Selected
    {
        PUSBD_INTERFACE_INFORMATION Info;
        AlternateSetting Setting;
    };
    std::vector<Selected> selected;
    if (value)
    {
        UCHAR interfaces = reinterpret_cast<const USB_CONFIGURATION_DESCRIPTOR*>(configuration.data())->bNumInterfaces;
        // The interface entries lie end to end in the URB, and each one's Length leads to the
        // next.
        auto* next = reinterpret_cast<UCHAR*>(&request.Interface);
        for (UCHAR i = 0; i < interfaces; ++i)
        {
            auto* info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(next);
            // The first test makes sure the fixed part, Length included, lies inside the URB
            // before the second test reads Length.
            if (!FitsIn(urb, &info->Pipes[0]) || !FitsIn(urb, next + info->Length))
                return USBD_STATUS_INVALID_PARAMETER;
            AlternateSetting setting = FindSetting(configuration, info->InterfaceNumber, info->AlternateSetting);
            // Each entry needs room for all endpoints of its setting, because OpenPipes fills one
            // Pipes element for each.
            if (!setting.Interface ||
                info->Length < GET_USBD_INTERFACE_SIZE(static_cast<ULONG>(setting.Endpoints.size())))
                return USBD_STATUS_INVALID_PARAMETER;
            selected.push_back({info, setting});
            next += info->Length;
        }
    }
    ULONG none = 0;
    USBD_STATUS status = SendSetup(port->Function, USB_REQUEST_STANDARD | USB_REQUEST_TO_DEVICE,
                                   USB_REQUEST_SET_CONFIGURATION, value, 0, nullptr, &none);
    // SET_CONFIGURATION already puts every interface into setting 0, so only other settings need a
    // request. After the first failure the remaining entries are skipped.
    for (const Selected& entry : selected)
        if (USBD_SUCCESS(status) && entry.Info->AlternateSetting != 0)
            status =
                SendSetup(port->Function, USB_REQUEST_STANDARD | USB_REQUEST_TO_INTERFACE, USB_REQUEST_SET_INTERFACE,
                          entry.Info->AlternateSetting, entry.Info->InterfaceNumber, nullptr, &none);
    // Up to here the port's pipes, configuration and handle are untouched, so a refusal leaves
    // them in use.
    if (!USBD_SUCCESS(status))
        return status;

    // Replaced pipes are cancelled and marked inactive but stay in port->Pipes. This has to come
    // before OpenPipes, or the loop would close the new pipes too.
    for (auto& pipe : port->Pipes)
        if (pipe->Active)
        {
            CancelPipeLocked(port, pipe.get(), now);
            pipe->Active = false;
        }
    port->ConfigurationValue = value;
    // Moving the vector hands over its buffer without copying it, so the descriptor pointers held
    // in `selected` stay valid for OpenPipes.
    port->Configuration = std::move(configuration);
    // Each successful selection gets a new handle: count 1 gives 0x10, count 2 gives 0x20.
    // SelectInterfaceLocked can thereby refuse a handle from an earlier selection.
    port->ConfigurationHandle =
        value ? reinterpret_cast<USBD_CONFIGURATION_HANDLE>(static_cast<ULONG_PTR>(++port->ConfigurationCount) << 4)
              : nullptr;
    request.ConfigurationHandle = port->ConfigurationHandle;
    for (const Selected& entry : selected)
        OpenPipes(port, entry.Info, entry.Setting);
    return USBD_STATUS_SUCCESS;
}

USBD_STATUS UsbBus::SelectInterfaceLocked(UsbBusPort* port, PURB urb)
{
    URB_SELECT_INTERFACE& request = urb->UrbSelectInterface;
    // The size test comes first, since the handle may be read only once the URB is known to reach
    // that far.
    if (!FitsIn(urb, &request.Interface.Pipes[0]) || !port->ConfigurationValue ||
        request.ConfigurationHandle != port->ConfigurationHandle)
        return USBD_STATUS_INVALID_PARAMETER;
    PUSBD_INTERFACE_INFORMATION info = &request.Interface;
    AlternateSetting setting = FindSetting(port->Configuration, info->InterfaceNumber, info->AlternateSetting);
    ULONG pipes = static_cast<ULONG>(setting.Endpoints.size());
    // The entry's own Length and the URB's length are separate claims by the caller, so both must
    // cover the pipes OpenPipes will write.
    if (!setting.Interface || info->Length < GET_USBD_INTERFACE_SIZE(pipes) ||
        !FitsIn(urb, reinterpret_cast<UCHAR*>(info) + GET_USBD_INTERFACE_SIZE(pipes)))
        return USBD_STATUS_INVALID_PARAMETER;
    ULONG none = 0;
    // Unlike during configuration, setting 0 is sent as well, as the interface may be leaving
    // another setting.
    USBD_STATUS status =
        SendSetup(port->Function, USB_REQUEST_STANDARD | USB_REQUEST_TO_INTERFACE, USB_REQUEST_SET_INTERFACE,
                  info->AlternateSetting, info->InterfaceNumber, nullptr, &none);
    if (!USBD_SUCCESS(status))
        return status;
    ULONG now = FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime()));
    // Only this interface's pipes are closed; transfers on the other interfaces go on.
    for (auto& pipe : port->Pipes)
        if (pipe->Active && pipe->Interface == info->InterfaceNumber)
        {
            CancelPipeLocked(port, pipe.get(), now);
            pipe->Active = false;
        }
    OpenPipes(port, info, setting);
    return USBD_STATUS_SUCCESS;
}
