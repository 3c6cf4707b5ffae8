// A driver whose one static filter is the pin filter double of the kernel-streaming tests, for
// programs that open pins and stream through them across processes.
#include "Platform/Ks/Ks.h"
#include "tests/Platform/Ks/TestPinFilter.h"

namespace
{
const KSFILTER_DESCRIPTOR* const kFilters[] = {&TestPinFilterDescriptor};
const KSDEVICE_DESCRIPTOR kDevice = {nullptr, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};
}

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver,
                                                                       PUNICODE_STRING registryPath)
{
    return KsInitializeDriver(driver, registryPath, &kDevice);
}
