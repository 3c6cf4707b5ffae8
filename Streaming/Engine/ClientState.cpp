/*
 * Busy-waits for the flag by retrying TryBusy's exchange until it wins.
 */
#include "Streaming/Engine/ClientState.h"

#include "Platform/Kernel/YieldProcessor.h"

void ClientState::WaitBusy()
{
    while (!TryBusy())
        YieldProcessor();
}
