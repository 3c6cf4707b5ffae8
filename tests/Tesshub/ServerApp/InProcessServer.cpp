/*
 * Runs a real connection manager over an engine on the double: Start joins the two and puts the
 * listener on its own thread, and Stop winds that up.
 */
#include "tests/Tesshub/ServerApp/InProcessServer.h"

#include <chrono>

namespace TestSupport
{
bool InProcessServer::Start(const VX::StringW& idString, const VX::RCPtr<DeviceSideDouble>& device)
{
    mDevice = device;
    manager = new LConnectionManager(idString);
    engine = new LEngineInterface(manager.Get());
    // No listener exists after this return, so Stop must not follow.
    if (engine->Initialize(device, device) < 0)
        return false;
    // Comes before Run, which serves clients on another thread.
    manager->SetEngine(engine);
    mListener = std::async(std::launch::async, [this] { return manager->Run(); });
    return true;
}

int32_t InProcessServer::Stop()
{
    mDevice->attached = false;
    if (mListener.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return -1;
    // Run has returned here, so Shutdown does not overlap it.
    int32_t result = mListener.get();
    manager->Shutdown();
    return result;
}

void InProcessServer::Post(std::initializer_list<std::pair<int32_t, VX::Variant>> changes)
{
    VX::Array<VX::ParamValue> list;
    for (const auto& [id, value] : changes)
    {
        VX::ParamValue item;
        item.id = id;
        item.value = value;
        list.Add(item);
    }
    manager->OnParamValuesChanged(*engine, list, 0);
}
}
