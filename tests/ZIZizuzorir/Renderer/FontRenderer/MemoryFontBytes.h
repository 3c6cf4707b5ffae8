#pragma once
// A font file's bytes held in memory, for the name reader's fuzzing.
#include "ZIZizuzorir/Renderer/FontRenderer/FontFaceNames.h"

#include <cstring>

namespace TestSupport::Fonts
{
class MemoryFontBytes : public VX::IFontFileBytes
{
public:
    MemoryFontBytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool Read(uint64_t offset, void* data, uint32_t size) override
    {
        if (offset > mSize || size > mSize - offset)
            return false;
        std::memcpy(data, mData + offset, size);
        return true;
    }

private:
    const uint8_t* mData;
    size_t mSize;
};
}
