#pragma once
// VX::LBitmapData: read access to a bitmap's pixels as a pixel buffer: either the locked
// pixels of the GDI+ bitmap that holds a bitmap's region, kept locked as long as this object
// lives, or pixels in memory of its own (filled bitmaps and writeable copies draw into those).
#include "Platform/Imaging/GdiplusTypes.h"
#include "ZIZizuzorir/Utilities/Graphics/PixelBuffer.h"

#include <memory>

namespace VX
{
class LBitmap;
class BitmapLock;

class LBitmapData : public IPixelBuffer<LONG>, public virtual LRefCountedObject
{
public:
    // Locks `bitmap`'s region of the GDI+ bitmap that holds its pixels in `lockMode`
    // (Gdiplus::ImageLockMode flags). A pixel buffer must not be given: "Domain Error". When
    // the lock fails (the bitmap is locked already, or has no pixels) the data is empty: size
    // 0 and no pixel address.
    LBitmapData(const RCPtr<LBitmap>& bitmap, UINT lockMode, const RCPtr<LPixelBuffer<LONG>>& pixelBuffer);
    // In memory: zero-filled pixels of that size with the default stride.
    LBitmapData(int32_t width, int32_t height);
    // Unlocks before letting go of the bitmap.
    ~LBitmapData() override;

    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    int32_t GetStride() const override;
    using IPixelBuffer<LONG>::GetPixelAddress;
    // Null outside the pixels.
    const LONG* GetPixelAddress(int32_t x, int32_t y) const override;

private:
    RCPtr<LBitmap> mBitmap;                  // whose pixels are locked; null in memory
    std::unique_ptr<BitmapLock> mLockedData; // null in memory
    RCPtr<LPixelBuffer<LONG>> mPixelBuffer;  // null for locked data
};
}
