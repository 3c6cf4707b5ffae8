// libFuzzer entry point: the device host's reports as a service's subscription reads them, and
// the records it makes of them as a control handler reads them.
#include "Platform/Service/Dbt.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string report(reinterpret_cast<const char*>(data), size);
    DWORD eventType = 0;
    std::vector<uint8_t> record;
    if (Platform::ReadDeviceReport(report, &eventType, &record))
    {
        GUID interfaceClass;
        std::u16string path;
        if (!Platform::ReadDeviceBroadcast(record.data(), &interfaceClass, &path))
            __builtin_trap();
    }
    return 0;
}
