/*
 * Makes repeatable byte streams: numbered frames, noise salted with pieces of the tag, and a
 * source that replays a short buffer up to a set total.
 */
#include "tests/Tesslink/Common/FrameStreams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace TestSupport
{
RawFrame Frame(size_t length, int32_t sequence)
{
    RawFrame frame;
    frame.payload = Pattern(length, static_cast<uint32_t>(sequence));
    frame.sequence = sequence;
    return frame;
}

std::vector<uint8_t> Garbage(size_t length)
{
    std::vector<uint8_t> bytes(length);
    // A fixed start value gives the same bytes on every run.
    uint32_t state = 12345;
    for (auto& byte : bytes)
    {
        state = state * 1103515245 + 12345;
        byte = static_cast<uint8_t>(state >> 16);
    }
    // 97 is 1 more than a multiple of 8, so the piece grows by a byte each step: 1 at 0, 2 at 97,
    // 3 at 194, up to 8, then 1 again.
    for (size_t at = 0; at + 8 < length; at += 97)
        std::memcpy(bytes.data() + at, NetworkMessageHeader::Tag.data(), at % 8 + 1);
    return bytes;
}

std::vector<uint8_t> Tags(size_t count)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), NetworkMessageHeader::Tag.begin(), NetworkMessageHeader::Tag.end());
    return bytes;
}

RepeatingSource::RepeatingSource(std::vector<uint8_t> bytes, size_t total, size_t mostPerRead)
    : mBytes(std::move(bytes)), mLeft(total), mMostPerRead(mostPerRead)
{
}

int32_t RepeatingSource::Receive(void* into, int32_t capacity, int32_t& received)
{
    auto* to = static_cast<uint8_t*>(into);
    size_t wanted = std::min({static_cast<size_t>(capacity), mLeft, mMostPerRead});
    for (size_t given = 0; given < wanted;)
    {
        // Needs a non-empty buffer. With 3 bytes, mAt 2 and 4 wanted, it copies 1, wraps, then
        // copies 3.
        size_t count = std::min(wanted - given, mBytes.size() - mAt);
        std::memcpy(to + given, mBytes.data() + mAt, count);
        given += count;
        mAt = (mAt + count) % mBytes.size();
    }
    mLeft -= wanted;
    // Once the total is used up this is 0, still with a success result.
    received = static_cast<int32_t>(wanted);
    return 0;
}
}
