#pragma once
// A device's server in the test's own process: the connection manager listening on the real
// pipes, over an engine on the device-side double. Tests speak to it with clients of the pipe
// protocol and post change lists to it as the engine reports them.
#include "Tesshub/ServerApp/ConnectionManager.h"
#include "Tesshub/ServerApp/EngineInterface.h"
#include "tests/Tesshub/ServerApp/DeviceSideDouble.h"

#include <future>
#include <initializer_list>
#include <utility>

namespace TestSupport
{
class InProcessServer
{
public:
    // Starts the engine on `device` and the listener: false when the engine did not start.
    bool Start(const VX::StringW& idString, const VX::RCPtr<DeviceSideDouble>& device);
    // Once the clients are gone: the device detaches, the listener ends at its next poll and
    // the server lets go of everything. The listener's result, -1 when it did not end in 30 s.
    int32_t Stop();
    // One change list, as the engine reports it.
    void Post(std::initializer_list<std::pair<int32_t, VX::Variant>> changes);

    VX::RCPtr<LEngineInterface> engine;
    VX::RCPtr<LConnectionManager> manager;

private:
    VX::RCPtr<DeviceSideDouble> mDevice;
    std::future<int32_t> mListener;
};
}
