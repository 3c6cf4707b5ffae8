// The one engine of the process.
#include "Platform/Mdns/MdnsEngine.h"

#include <atomic>

namespace Platform::Mdns
{
Engine& ProductionEngine();

namespace
{
std::atomic<Engine*> gInstalled{nullptr};
}

Engine& ProcessEngine()
{
    Engine* installed = gInstalled.load(std::memory_order_acquire);
    return installed ? *installed : ProductionEngine();
}

void SetProcessEngine(Engine* engine)
{
    // Pairs with the acquire load in ProcessEngine: a thread that sees the new pointer also sees
    // the engine it points to constructed.
    gInstalled.store(engine, std::memory_order_release);
}
}
