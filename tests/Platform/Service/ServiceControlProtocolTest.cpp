/*
 * Checks how a control request is read from a received message, and which controls a service's
 * accept mask lets through. Message builds a header and its data with an announced length that
 * need not match, and the reader must refuse each mismatch. The mask is then tried against a whole
 * range of control codes.
 */
#include "Platform/Service/ServiceControlProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> Message(uint32_t control, uint32_t eventType, uint32_t announced, size_t dataBytes)
{
    Platform::ServiceControlRequest header{control, eventType, announced};
    std::vector<uint8_t> message(sizeof(header) + dataBytes, 0xAB);
    std::memcpy(message.data(), &header, sizeof(header));
    return message;
}

// The announced length must equal the bytes sent and be at most 4096. Announcing 0xFFFFFFFF
// catches a 32-bit sum: with the 12-byte header it would wrap to 11.
TEST(ServiceControlProtocol, ReadsOnlyWholeRequests)
{
    struct Case
    {
        uint32_t Announced;
        size_t Data;
        bool Valid;
    } cases[] = {
        {0, 0, true},  {3, 3, true},  {4096, 4096, true},     {4097, 4097, false},
        {4, 3, false}, {3, 4, false}, {0xFFFFFFFF, 0, false},
    };
    for (const Case& c : cases)
    {
        auto message = Message(129, 7, c.Announced, c.Data);
        Platform::ServiceControlRequest request{};
        const uint8_t* data = nullptr;
        EXPECT_EQ(Platform::ReadServiceControlRequest(message.data(), message.size(), &request, &data), c.Valid)
            << c.Announced << " announced, " << c.Data << " sent";
        if (c.Valid)
        {
            EXPECT_EQ(request.Control, 129u);
            EXPECT_EQ(request.EventType, 7u);
            // The data is not copied: the pointer leads into the message, which must outlive it,
            // and is null when there is none.
            EXPECT_EQ(data, c.Data ? message.data() + sizeof(request) : nullptr);
        }
    }
    Platform::ServiceControlRequest request{};
    const uint8_t* data = nullptr;
    auto message = Message(1, 0, 0, 0);
    EXPECT_FALSE(Platform::ReadServiceControlRequest(message.data(), sizeof(request) - 1, &request, &data));
}

TEST(ServiceControlProtocol, TheMaskOfStopAndSessionChangeLetsThroughWhatTheManagerWould)
{
    const DWORD mask = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SESSIONCHANGE;
    for (DWORD control = 0; control < 300; ++control)
    {
        // Codes 4, 11 and 128 to 255 pass without a bit of their own in this mask; 1 and 14 need
        // theirs.
        bool expected =
            control == 1 || control == 4 || control == 11 || control == 14 || (control >= 128 && control <= 255);
        EXPECT_EQ(Platform::ControlAccepted(mask, control), expected) << control;
    }
    EXPECT_TRUE(Platform::ControlAccepted(SERVICE_ACCEPT_PAUSE_CONTINUE, SERVICE_CONTROL_CONTINUE));
    EXPECT_FALSE(Platform::ControlAccepted(0, SERVICE_CONTROL_STOP));
}
}
