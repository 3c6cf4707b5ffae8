// A reply wait whose waiter cannot be made fails without sending. The program replaces the
// global allocation functions so that one chosen allocation on one thread fails; the thread
// sanitizer's runtime links its own, so there the test is skipped.
#include "tests/Tesslink/Common/NetworkConnectionFixtures.h"
#include "tests/support/Net/FramedPeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <new>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLVAR_RUNTIME_OWNS_NEW 1
#endif
#endif

namespace
{
thread_local bool tFailNextAllocation = false;
}

#ifndef TOLVAR_RUNTIME_OWNS_NEW
// The replacements pair malloc with free; the compiler, seeing delete inlined, takes them for
// a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    if (tFailNextAllocation)
    {
        tFailNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
#endif

using namespace TestSupport;

TEST(NetworkReplyWaitMemoryTest, AWaiterThatCannotBeMadeSendsNothing)
{
#ifdef TOLVAR_RUNTIME_OWNS_NEW
    GTEST_SKIP() << "the sanitizer's runtime owns the allocation functions";
#endif
    FramedPeer framedPeer;
    auto accepted = std::async(std::launch::async, [&] { return framedPeer.Accept(0); });
    auto client = LNetworkConnection::Create(0x7F000001, framedPeer.Port(), 0);
    auto peer = accepted.get();
    ASSERT_TRUE(client && peer);
    VX::RCPtr<RecordingCallback> requests(new RecordingCallback);
    ASSERT_EQ(peer->AddCallback(requests, 2), S_OK);

    VX::RCPtr<VX::LIBuffer> request = Payload({1, 2, 3});
    VX::RCPtr<VX::LEvent> event(new VX::LEvent);
    VX::RCPtr<VX::LIBuffer> reply = Payload({9});
    tFailNextAllocation = true; // the waiter is the call's first allocation
    EXPECT_EQ(client->SendAndWaitForReply(request, 2, &reply, 3, 5000, event), NETWORK_OBJECT_OUT_OF_MEMORY);
    EXPECT_FALSE(tFailNextAllocation);
    EXPECT_FALSE(reply);

    ASSERT_EQ(client->Send(Payload({4}), 2), 0);
    ASSERT_TRUE(requests->WaitForMessages(1));
    auto messages = requests->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].bytes, std::vector<uint8_t>{4}) << "the failed wait sent nothing";
    client->Close();
    peer->Close();
    peer->RemoveCallback(requests, 2);
}
