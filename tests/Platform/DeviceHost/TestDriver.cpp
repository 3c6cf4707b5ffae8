// A driver with one static filter under the topology category and nothing else: enough for
// the device host to plug, start, report and remove devices before the real driver can run
// without hardware behind it.
#include "Platform/Ks/Ks.h"

namespace
{
constexpr GUID kTopology = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
constexpr GUID kReference = {0xBA5441A1, 0x713D, 0x47BD, {0x9A, 0xC1, 0x0D, 0xCE, 0xC9, 0xAF, 0x10, 0x00}};

const KSFILTER_DESCRIPTOR kFilter = {nullptr, nullptr, KSFILTER_DESCRIPTOR_VERSION, 0, &kReference, 0, 0, nullptr,
                                     1, &kTopology, 0, 0, nullptr, 0, nullptr, nullptr};
const KSFILTER_DESCRIPTOR* const kFilters[] = {&kFilter};
const KSDEVICE_DISPATCH kDispatch = {};
const KSDEVICE_DESCRIPTOR kDevice = {&kDispatch, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};
}

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver,
                                                                       PUNICODE_STRING registryPath)
{
    return KsInitializeDriver(driver, registryPath, &kDevice);
}
