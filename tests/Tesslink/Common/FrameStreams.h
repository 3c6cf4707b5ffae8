#pragma once
// Byte streams for the frame reader, shared by its tests and its benchmark: frames as a writer
// puts them on the wire, garbage with the tag's beginnings or whole tags in it, and a source
// that hands out a long stream taken round and round from a few bytes.
#include "Tesslink/Common/NetworkFrameReader.h"
#include "tests/Tesslink/Common/NetworkConnectionFixtures.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport
{
// A plain frame of `length` payload bytes told apart by its sequence.
RawFrame Frame(size_t length, int32_t sequence);

// `length` bytes of garbage with the tag's beginnings in it, which a search must look past.
std::vector<uint8_t> Garbage(size_t length);
// `count` whole tags back to back: each starts a frame whose header check fails on the next.
std::vector<uint8_t> Tags(size_t count);

// Hands out `total` bytes taken round and round from `bytes`, as many per read as asked for, up
// to `mostPerRead`.
class RepeatingSource final : public NetworkFrameReader::Source
{
public:
    RepeatingSource(std::vector<uint8_t> bytes, size_t total, size_t mostPerRead = SIZE_MAX);
    int32_t Receive(void* into, int32_t capacity, int32_t& received) override;
    bool Empty() const { return mLeft == 0; }

private:
    const std::vector<uint8_t> mBytes;
    size_t mLeft;
    const size_t mMostPerRead;
    size_t mAt = 0;
};
}
