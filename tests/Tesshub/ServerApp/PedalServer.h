#pragma once
// A device's server in the test's own process over a simulated pedal: tolvar-devhost runs the
// driver with the pedal plugged, the instance is recorded attached as the service records it,
// and the server's connection manager, engine, store and driver access serve it on the real
// pipes. Tests speak to it with clients of the pipe protocol and read the device's own
// values through a control filter handle of their own.
#include "Tesshub/ServerApp/ConnectionManager.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/TestRoot.h"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace TestSupport
{
class PedalServer
{
public:
    // The pedal is plugged and recorded attached; the server is not started yet.
    PedalServer();
    // Detaches the instance and waits for the server to end (its clients gone by then).
    ~PedalServer();
    PedalServer(const PedalServer&) = delete;
    PedalServer& operator=(const PedalServer&) = delete;

    // Starts the server: false when the device host or the engine did not come up.
    bool Start();
    // The listener's result once the instance is detached: -1 when it did not end in 30 s.
    int32_t Stop();

    // The device's own values, read through the filter handle of the test.
    uint32_t DeviceBufferSize();
    uint32_t DeviceSampleRate();
    uint32_t DeviceClockSource();
    // The device's current rate list and buffer size limits.
    std::vector<uint32_t> DeviceRates();
    BufferSizeLimitsData DeviceBufferSizeLimits();

    static const VX::StringW kIdString;

private:
    CaseMachineRoot mRoot;
    DeviceHostProcess mHost;
    std::string mInstance;
    KsFilterClient mFilter;
    VX::RCPtr<LConnectionManager> mManager;
    std::future<int32_t> mListener;
};
}
