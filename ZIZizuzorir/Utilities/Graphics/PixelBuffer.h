#pragma once
// Raw pixel access: VX::IPixelBuffer over 32-bit ARGB pixels (LONG) or 8-bit values (unsigned
// char, glyph images), and VX::LPixelBuffer, pixels in a counted byte buffer of its own.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"

#include <utility>

namespace VX
{
template <class T>
class IPixelBuffer
{
public:
    virtual ~IPixelBuffer() = default;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // Bytes from one row to the next.
    virtual int32_t GetStride() const = 0;
    // The address of pixel (x, y), or null unless the whole pixel lies in the pixels.
    virtual T* GetPixelAddress(int32_t x, int32_t y)
    {
        return const_cast<T*>(std::as_const(*this).GetPixelAddress(x, y));
    }
    virtual const T* GetPixelAddress(int32_t x, int32_t y) const = 0;
};

// T is LONG (one 32-bit ARGB pixel, default stride 4 × width rounded up to 16 bytes) or
// unsigned char (one byte, default stride the width rounded up to 16).
template <class T>
class LPixelBuffer : public IPixelBuffer<T>, public virtual LRefCountedObject
{
public:
    // With `source`, stride × height bytes copied from it (the stride given, which must not be
    // 0); without, zero-filled pixels, a stride of 0 taking the default. A size or stride that
    // is negative, or too large a buffer, raises "Runtime Error".
    LPixelBuffer(int32_t width, int32_t height, int32_t stride, const void* source);
    ~LPixelBuffer() override;

    int32_t GetWidth() const override { return mWidth; }
    int32_t GetHeight() const override { return mHeight; }
    int32_t GetStride() const override { return mStride; }
    using IPixelBuffer<T>::GetPixelAddress;
    const T* GetPixelAddress(int32_t x, int32_t y) const override;

    static int32_t DefaultStride(int32_t width);

private:
    int32_t mWidth;
    int32_t mHeight;
    int32_t mStride;
    RCPtr<LIBuffer> mBuffer; // stride × height bytes
};

extern template class LPixelBuffer<LONG>;
extern template class LPixelBuffer<unsigned char>;
}
