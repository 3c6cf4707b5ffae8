// A driver that keeps a pool block it never frees, as a driver with a leak on its unloading
// path does: for the tests that show that the end of every device host in a test is checked.
#include "Platform/Ks/Ks.h"
#include "Platform/Kernel/Pool.h"

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver,
                                                                       PUNICODE_STRING registryPath)
{
    static const KSDEVICE_DESCRIPTOR kDevice = {nullptr, 0, nullptr, KSDEVICE_DESCRIPTOR_VERSION, 0};
    if (!ExAllocatePool2(POOL_FLAG_NON_PAGED, 16, PoolTag("Leak")))
        return STATUS_INSUFFICIENT_RESOURCES;
    return KsInitializeDriver(driver, registryPath, &kDevice);
}
