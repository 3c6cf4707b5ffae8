#pragma once
// A fuzz target's input read as a sequence of choices: bytes, little-endian words and runs of
// bytes, with zeros once it is used up, so that every input drives the target to its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport
{
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool Empty() const { return mAt >= mSize; }
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    uint32_t Word()
    {
        uint32_t word = 0;
        for (int shift = 0; shift < 32; shift += 8)
            word |= uint32_t{Byte()} << shift;
        return word;
    }
    // Appends up to `count` bytes, as many as are left.
    void Bytes(std::vector<uint8_t>& into, size_t count)
    {
        count = std::min(count, mSize - std::min(mAt, mSize));
        into.insert(into.end(), mData + mAt, mData + mAt + count);
        mAt += count;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};
}
