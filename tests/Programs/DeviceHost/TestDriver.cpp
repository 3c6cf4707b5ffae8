// A driver with one static filter under the topology category and nothing else: enough for
// the device host to plug, start, report and remove devices before the real driver can run
// without hardware behind it, and for programs to reach its filter (the test filter double)
// across processes. At start it reads the device descriptor through the bus below, so a
// device plugged without its simulated pedal behind it does not start.
#include "Platform/Ks/Ks.h"
#include "Platform/Usb/UsbIoctl.h"
#include "Platform/Usb/Usbdlib.h"
#include "tests/Platform/Ks/TestFilter.h"

namespace
{
NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS Start(PKSDEVICE device, PIRP, PCM_RESOURCE_LIST, PCM_RESOURCE_LIST)
{
    URB urb{};
    USB_DEVICE_DESCRIPTOR descriptor{};
    UsbBuildGetDescriptorRequest(&urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                                 &descriptor, sizeof descriptor);
    PIRP irp = IoAllocateIrp(static_cast<CCHAR>(device->NextDeviceObject->StackSize + 1), FALSE);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = &urb;
    IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(device->NextDeviceObject, irp) == STATUS_PENDING)
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    NTSTATUS status = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return NT_SUCCESS(status) && descriptor.bDescriptorType == USB_DEVICE_DESCRIPTOR_TYPE ? STATUS_SUCCESS
                                                                                          : STATUS_DEVICE_NOT_READY;
}

const KSFILTER_DESCRIPTOR* const kFilters[] = {&TestFilterDescriptor};
const KSDEVICE_DISPATCH kDispatch = [] {
    KSDEVICE_DISPATCH dispatch{};
    dispatch.Start = Start;
    return dispatch;
}();
const KSDEVICE_DESCRIPTOR kDevice = {&kDispatch, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};
}

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver,
                                                                       PUNICODE_STRING registryPath)
{
    return KsInitializeDriver(driver, registryPath, &kDevice);
}
