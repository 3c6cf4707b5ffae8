/*
 * Allocates rows of pixels in one counted buffer, sized once by the constructor, and turns
 * coordinates into bounds-checked addresses within it.
 */
#include "ZIZizuzorir/Utilities/Graphics/PixelBuffer.h"

#include <cstring>

namespace VX
{
template <class T>
int32_t LPixelBuffer<T>::DefaultStride(int32_t width)
{
    int64_t bytes = int64_t{width} * int64_t(sizeof(T));
    // Five LONG pixels take 20 bytes, so the stride is 32. An overflow returns -1, which the
    // constructor rejects as a negative stride.
    int64_t rounded = (bytes + 15) / 16 * 16;
    return rounded > INT32_MAX ? -1 : static_cast<int32_t>(rounded);
}

template <class T>
LPixelBuffer<T>::LPixelBuffer(int32_t width, int32_t height, int32_t stride, const void* source)
    : mWidth(width), mHeight(height), mStride(stride == 0 && !source ? DefaultStride(width) : stride)
{
    int64_t bytes = int64_t{mStride} * mHeight;
    // The signs are tested separately because two negatives multiply to a positive size; the
    // 64-bit product cannot overflow.
    if (width < 0 || height < 0 || mStride < 0 || bytes > INT32_MAX)
        VX_THROW_RUNTIME_ERROR("pixel buffer size out of range");
    mBuffer = LExactBuffer::Create(static_cast<uint32_t>(bytes), /*zeroFill*/ !source);
    if (source && bytes > 0)
        std::memcpy(mBuffer->GetData(), source, static_cast<size_t>(bytes));
}

template <class T>
LPixelBuffer<T>::~LPixelBuffer() = default;

template <class T>
const T* LPixelBuffer<T>::GetPixelAddress(int32_t x, int32_t y) const
{
    int64_t offset = int64_t{y} * mStride + int64_t{x} * int64_t(sizeof(T));
    // The upper bound is the buffer's byte length, so row padding counts as inside.
    bool inside = x >= 0 && y >= 0 && offset + int64_t(sizeof(T)) <= int64_t{mBuffer->GetLength()};
    return inside ? reinterpret_cast<const T*>(static_cast<const uint8_t*>(mBuffer->GetData()) + offset) : nullptr;
}

template class LPixelBuffer<LONG>;
template class LPixelBuffer<unsigned char>;
}
