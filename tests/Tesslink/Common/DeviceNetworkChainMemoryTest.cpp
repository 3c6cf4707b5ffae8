// A notification whose chain entries are too short to be messages, with a gap and a merged
// count as large as the peer can write: the replay stays within what the payload holds. The
// program replaces the global allocation functions to see the largest block asked for, and
// refuses any beyond kRefusedBytes so that an unbounded replay ends at once; the thread
// sanitizer's runtime links its own, so there the test is skipped.
#include "Tesslink/Common/DeviceNetwork.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/support/Net/DevicePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLVAR_RUNTIME_OWNS_NEW 1
#endif
#endif

namespace
{
constexpr size_t kRefusedBytes = size_t{64} << 20;
thread_local size_t tLargest = 0;
}

#ifndef TOLVAR_RUNTIME_OWNS_NEW
// The replacements pair malloc with free; the compiler, seeing delete inlined, takes them for
// a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    tLargest = std::max(tLargest, size);
    if (size >= kRefusedBytes)
        throw std::bad_alloc();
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

namespace
{
// A pipe message header alone, with the length field given.
std::vector<uint8_t> Header(uint32_t length)
{
    PipeMessageHeader header{length, PipeMessageSet, ValuesCommand};
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

std::vector<uint8_t> Message(int32_t id)
{
    VX::RCPtr<VX::LIBuffer> message = TestSupport::ValueNotification(id, VX::Variant(id));
    const auto* data = static_cast<const uint8_t*>(message->GetData());
    return std::vector<uint8_t>(data, data + message->GetLength());
}

VX::RCPtr<VX::LIBuffer> Chain(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> bytes;
    for (const auto& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    VX::RCPtr<VX::LIBuffer> buffer = VX::LMessageBuffer::Create(static_cast<uint32_t>(bytes.size()), false);
    std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}
}

TEST(DeviceNetworkChainMemoryTest, ShortChainEntriesEndTheReplay)
{
#ifdef TOLVAR_RUNTIME_OWNS_NEW
    GTEST_SKIP() << "the sanitizer's runtime owns the allocation functions";
#endif
    struct Case
    {
        const char* what;
        VX::RCPtr<VX::LIBuffer> payload;
    };
    const Case cases[] = {
        {"a lone header whose length is 0", Chain({Header(0)})},
        {"an entry of length 0 behind a message", Chain({Message(1), Header(0), Message(2)})},
        {"an entry shorter than a header", Chain({Message(1), Header(8), Message(2), Message(3)})},
        {"the chain's end", Chain({Message(1), Header(4), Message(2)})},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        VX::DeviceIdentifier record;
        VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(record));
        tLargest = 0;
        // The widest gap and the most merged messages a frame can claim.
        EXPECT_NO_THROW(device->OnMessageReceived(nullptr, test.payload, LDeviceNetwork::NotificationChannel, INT32_MAX,
                                                  INT32_MAX));
        EXPECT_LT(tLargest, size_t{1} << 16);
    }
}
