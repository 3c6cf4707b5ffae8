// libFuzzer entry point: the reader of a service's control requests, which any process of the
// access group can send to the control socket.
#include "Platform/Service/ServiceControlProtocol.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is caught.
    std::vector<uint8_t> message(data, data + size);
    Platform::ServiceControlRequest request;
    const uint8_t* payload = nullptr;
    if (Platform::ReadServiceControlRequest(message.data(), message.size(), &request, &payload) && payload)
    {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < request.DataSize; ++i)
            sum = static_cast<uint8_t>(sum + payload[i]);
    }
    Platform::ControlAccepted(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SESSIONCHANGE, size ? data[0] : 0);
    return 0;
}
