// Fuzzing the device host's answers as SetupAPI reads them (an interface list, a device's
// properties): what reads is written out and must read back the same.
#include "Platform/DeviceHost/DeviceHostProtocol.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Platform::DeviceHost;
    std::string answer(reinterpret_cast<const char*>(data), size);
    std::vector<PresentInterface> interfaces, interfacesAgain;
    if (ParseInterfaces(answer, &interfaces))
    {
        if (!ParseInterfaces(FormatInterfaces(interfaces), &interfacesAgain) ||
            interfacesAgain.size() != interfaces.size())
            __builtin_trap();
        for (size_t i = 0; i < interfaces.size(); ++i)
            if (interfacesAgain[i].Path != interfaces[i].Path ||
                interfacesAgain[i].InstanceId != interfaces[i].InstanceId)
                __builtin_trap();
    }
    DeviceProperties device, deviceAgain;
    if (ParseDevice(answer, &device))
    {
        if (!ParseDevice(FormatDevice(device), &deviceAgain) || deviceAgain.InstanceId != device.InstanceId ||
            deviceAgain.HardwareIds != device.HardwareIds || deviceAgain.Service != device.Service)
            __builtin_trap();
    }
    return 0;
}
