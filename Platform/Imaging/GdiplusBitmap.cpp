#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/ImageDecoders.h"

#include <cstring>
#include <new>

namespace Gdiplus
{
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0)
{
    if (width <= 0 || height <= 0 || format != PixelFormat32bppARGB || !scan0 || stride % 4 != 0 || stride / 4 < width)
    {
        mConstruction = mLastStatus = InvalidParameter;
        return;
    }
    mWidth = width;
    mHeight = height;
    mStride = stride;
    mScan0 = scan0;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format)
{
    if (width <= 0 || height <= 0 || format != PixelFormat32bppARGB)
    {
        mConstruction = mLastStatus = InvalidParameter;
        return;
    }
    size_t bytes = size_t(width) * size_t(height) * 4;
    mOwnedPixels.reset(width <= INT32_MAX / 4 ? new (std::nothrow) BYTE[bytes]() : nullptr);
    if (!mOwnedPixels)
    {
        mConstruction = mLastStatus = OutOfMemory;
        return;
    }
    mWidth = width;
    mHeight = height;
    mStride = width * 4;
    mScan0 = mOwnedPixels.get();
}

Bitmap::~Bitmap() = default;

std::unique_ptr<Bitmap> Bitmap::FromMemory(const void* data, size_t size)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    Platform::Imaging::DecodedImage image;
    bool decoded = false;
    if (bytes && Platform::Imaging::IsPng(bytes, size))
        decoded = Platform::Imaging::DecodePng(bytes, size, image);
    else if (bytes && Platform::Imaging::IsJpeg(bytes, size))
        decoded = Platform::Imaging::DecodeJpeg(bytes, size, image);
    if (!decoded)
        return nullptr;
    std::unique_ptr<Bitmap> bitmap(new Bitmap());
    bitmap->mWidth = static_cast<INT>(image.Width);
    bitmap->mHeight = static_cast<INT>(image.Height);
    bitmap->mStride = bitmap->mWidth * 4;
    bitmap->mOwnedPixels = std::move(image.Pixels);
    bitmap->mScan0 = bitmap->mOwnedPixels.get();
    return bitmap;
}

UINT Bitmap::GetWidth() const
{
    return static_cast<UINT>(mWidth);
}

UINT Bitmap::GetHeight() const
{
    return static_cast<UINT>(mHeight);
}

PixelFormat Bitmap::GetPixelFormat() const
{
    return mConstruction == Ok ? PixelFormat32bppARGB : 0;
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData)
{
    if (mConstruction != Ok)
        return Record(mConstruction);
    if (mLocked)
        return Record(WrongState);
    Rect area = rect ? *rect : Rect{0, 0, mWidth, mHeight};
    bool inside = area.X >= 0 && area.Y >= 0 && area.Width > 0 && area.Height > 0 && area.Width <= mWidth - area.X &&
                  area.Height <= mHeight - area.Y;
    bool modeKnown = (flags & (ImageLockModeRead | ImageLockModeWrite)) != 0 &&
                     (flags & ~UINT(ImageLockModeRead | ImageLockModeWrite)) == 0;
    if (!lockedData || !inside || !modeKnown || format != PixelFormat32bppARGB)
        return Record(InvalidParameter);
    lockedData->Width = static_cast<UINT>(area.Width);
    lockedData->Height = static_cast<UINT>(area.Height);
    lockedData->Stride = mStride;
    lockedData->PixelFormat = PixelFormat32bppARGB;
    lockedData->Scan0 = PixelAddress(area.X, area.Y);
    lockedData->Reserved = 0;
    mLocked = true;
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData*)
{
    if (mConstruction != Ok)
        return Record(mConstruction);
    if (!mLocked)
        return Record(WrongState);
    mLocked = false;
    return Ok;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color)
{
    if (mConstruction != Ok)
        return Record(mConstruction);
    if (!color || x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return Record(InvalidParameter);
    if (mLocked)
        return Record(WrongState);
    ARGB value;
    std::memcpy(&value, PixelAddress(x, y), sizeof value);
    *color = Color(value);
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color)
{
    if (mConstruction != Ok)
        return Record(mConstruction);
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return Record(InvalidParameter);
    if (mLocked)
        return Record(WrongState);
    ARGB value = color.GetValue();
    std::memcpy(PixelAddress(x, y), &value, sizeof value);
    return Ok;
}

Status Bitmap::GetLastStatus() const
{
    Status last = mLastStatus;
    mLastStatus = Ok;
    return last;
}

Status Bitmap::Record(Status status) const
{
    if (status != Ok)
        mLastStatus = status;
    return status;
}

BYTE* Bitmap::PixelAddress(INT x, INT y) const
{
    return mScan0 + ptrdiff_t(y) * mStride + ptrdiff_t(x) * 4;
}
}
