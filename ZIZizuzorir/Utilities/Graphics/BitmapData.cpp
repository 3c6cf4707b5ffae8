/*
 * Serves pixels from one of two sources, a locked region of a GDI+ bitmap or a buffer of its own,
 * chosen by the constructor. The getters ask the buffer first and the lock second; a failed lock
 * counts as size 0.
 */
#include "ZIZizuzorir/Utilities/Graphics/BitmapData.h"

#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"
#include "ZIZizuzorir/Utilities/Graphics/BitmapLock.h"

namespace VX
{
LBitmapData::LBitmapData(const RCPtr<LBitmap>& bitmap, UINT lockMode, const RCPtr<LPixelBuffer<LONG>>& pixelBuffer)
    : mBitmap(bitmap), mPixelBuffer(pixelBuffer)
{
    if (mPixelBuffer)
        VX_THROW_DOMAIN_ERROR();
    if (mBitmap)
        mLockedData = std::make_unique<BitmapLock>(mBitmap->GetGdiplusBitmap(), mBitmap->GetRect(), lockMode);
}

LBitmapData::LBitmapData(int32_t width, int32_t height)
    : mPixelBuffer(new LPixelBuffer<LONG>(width, height, 0, nullptr))
{
}

LBitmapData::~LBitmapData()
{
    // The lock keeps only a plain pointer to the GDI+ bitmap, which mBitmap keeps alive, so it has
    // to go first.
    mLockedData.reset();
}

int32_t LBitmapData::GetWidth() const
{
    if (mPixelBuffer)
        return mPixelBuffer->GetWidth();
    return mLockedData && mLockedData->IsLocked() ? static_cast<int32_t>(mLockedData->GetData().Width) : 0;
}

int32_t LBitmapData::GetHeight() const
{
    if (mPixelBuffer)
        return mPixelBuffer->GetHeight();
    return mLockedData && mLockedData->IsLocked() ? static_cast<int32_t>(mLockedData->GetData().Height) : 0;
}

int32_t LBitmapData::GetStride() const
{
    if (mPixelBuffer)
        return mPixelBuffer->GetStride();
    return mLockedData && mLockedData->IsLocked() ? mLockedData->GetData().Stride : 0;
}

const LONG* LBitmapData::GetPixelAddress(int32_t x, int32_t y) const
{
    if (mPixelBuffer)
        return std::as_const(*mPixelBuffer).GetPixelAddress(x, y);
    // Without a successful lock both sizes are 0, so this returns before mLockedData is
    // dereferenced.
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return nullptr;
    // Row gives 32-bit pixels, so x steps in pixels, not bytes.
    return reinterpret_cast<const LONG*>(mLockedData->Row(static_cast<uint32_t>(y)) + x);
}
}
