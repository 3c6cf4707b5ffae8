// Fuzzing the reading of a discovered device's TXT record: any bytes a device on the network
// sends must be read without touching anything outside them.
#include "Tesslink/Common/DeviceIdentifier.h"
#include "Tesslink/Common/NetworkDiscoveryTxt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VX::DeviceIdentifier identifier;
    VX::ParseDiscoveryTxtRecord(data, size, identifier);
    return 0;
}
