// The device host's side for a fuzzer of programs' requests: the driver loaded into a device
// tree in the fuzzer's process, one simulated pedal plugged, the clock stepped, and the paths of
// the interfaces the pedal brought. Not for tests: a failure to set it up ends the fuzzer.
#pragma once

#include "Platform/Base/KsCommon.h"
#include "Programs/DeviceHost/DeviceTree.h"

#include <string>
#include <vector>

namespace TestSupport
{
struct FuzzedPedalHost
{
    // `serial` tells this fuzzer's pedal from another's.
    explicit FuzzedPedalHost(const char* serial);
    // A stop asked too soon after a start is asked again a little later on the stepped clock,
    // which moves only when moved: the device's removal at exit waits for that request.
    ~FuzzedPedalHost();
    DeviceTree Devices;
    std::vector<std::string> Interfaces;
    HANDLE Event; // an event of this process's, for requests that name one
};
}
