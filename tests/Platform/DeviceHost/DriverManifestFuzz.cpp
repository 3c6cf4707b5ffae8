// Fuzzing driver manifests as the device host reads them: a text that parses is written out
// and must read back the same.
#include "Platform/DeviceHost/DriverManifest.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Platform::DeviceHost;
    DriverManifest manifest, again;
    std::string error;
    if (!ParseDriverManifest(std::string(reinterpret_cast<const char*>(data), size), &manifest, &error))
        return 0;
    if (!ParseDriverManifest(FormatDriverManifest(manifest), &again, &error) || again.Service != manifest.Service ||
        again.HardwareIds != manifest.HardwareIds)
        __builtin_trap();
    return 0;
}
