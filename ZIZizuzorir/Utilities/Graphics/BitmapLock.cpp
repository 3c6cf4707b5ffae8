/*
 * Pairs each successful LockBits with one UnlockBits in the destructor.
 */
#include "ZIZizuzorir/Utilities/Graphics/BitmapLock.h"

namespace VX
{
BitmapLock::BitmapLock(Gdiplus::Bitmap* bitmap, const RectT<int32_t>& rect, UINT mode) : mBitmap(bitmap)
{
    Gdiplus::Rect area{rect.x, rect.y, rect.width, rect.height};
    mLocked = mBitmap && mBitmap->LockBits(&area, mode, Gdiplus::PixelFormat32bppARGB, &mData) == Gdiplus::Ok;
}

BitmapLock::~BitmapLock()
{
    if (mLocked)
        mBitmap->UnlockBits(&mData);
}

uint32_t* BitmapLock::Row(uint32_t y) const
{
    // Stride counts bytes, hence the byte pointer; the signed product also allows the negative
    // stride of a bottom-up bitmap.
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mData.Scan0) + ptrdiff_t(y) * mData.Stride);
}
}
