// The driver's entry point, called once when the driver is loaded.
#include "Streaming/Device/DeviceDispatch.h"
#include "Streaming/Common/RegistryPath.h"

namespace
{
// The unload routine the library installed; the driver's own calls it once.
PDRIVER_UNLOAD libraryUnload;

void DriverUnload(PDRIVER_OBJECT driver)
{
    PDRIVER_UNLOAD unload = libraryUnload;
    libraryUnload = nullptr;
    if (unload)
        unload(driver);
}
}

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver,
                                                                       PUNICODE_STRING registryPath)
{
    SaveRegistryPath(registryPath);
    NTSTATUS status = KsInitializeDriver(driver, registryPath, DeviceDescriptor());
    if (!NT_SUCCESS(status))
        return status;
    libraryUnload = driver->DriverUnload;
    driver->DriverUnload = DriverUnload;
    return status;
}
