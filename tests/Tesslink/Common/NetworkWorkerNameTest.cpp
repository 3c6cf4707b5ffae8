// Worker names count the workers of the process: this program makes the first.
#include "Tesslink/Common/NetworkCallbacker.h"

#include <gtest/gtest.h>

TEST(NetworkWorkerNameTest, TheFirstWorkerOfTheProcessIsNumberOne)
{
    VX::RCPtr<LNetworkConnection> connection(new LNetworkConnection(nullptr, nullptr, 7));
    ASSERT_EQ(connection->GetConnectionId(), 1u);
    // Registrations without a pool of their own: only their channels matter here.
    VX::RCPtr<VX::LEvent> event(new VX::LEvent);
    VX::RCPtr<VX::LIBuffer> slot;
    auto registration = [&](int32_t channel) {
        return VX::RCPtr<LNetworkConnection::LCallbacker>(
            new LNetworkConnection::LCallbacker(channel, connection, event, &slot));
    };
    VX::RCPtr<LNetworkConnection::LCallbacker::LCallBackThreadWorker> worker(
        new LNetworkConnection::LCallbacker::LCallBackThreadWorker(registration(0)));
    EXPECT_EQ(worker->ToString(), VX::StringW(u"LCallBackThreadWorker #1 for NetworkConnection 1, channel 0"));
    VX::RCPtr<LNetworkConnection::LCallbacker::LCallBackThreadWorker> second(
        new LNetworkConnection::LCallbacker::LCallBackThreadWorker(registration(5)));
    EXPECT_EQ(second->ToString(), VX::StringW(u"LCallBackThreadWorker #2 for NetworkConnection 1, channel 5"));
}
