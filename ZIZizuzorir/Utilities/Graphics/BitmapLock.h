#pragma once
// A lock on a rectangle of a GDI+ bitmap's pixels, held for the lifetime of the object, so
// that no early way out leaves a bitmap locked.
#include "Platform/Imaging/GdiplusBitmap.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

namespace VX
{
class BitmapLock
{
public:
    // Locks `rect` of `bitmap` (which may be null: then nothing is locked) in 32-bit ARGB.
    BitmapLock(Gdiplus::Bitmap* bitmap, const RectT<int32_t>& rect, UINT mode);
    ~BitmapLock();
    BitmapLock(const BitmapLock&) = delete;
    BitmapLock& operator=(const BitmapLock&) = delete;

    bool IsLocked() const { return mLocked; }
    // Valid while locked.
    const Gdiplus::BitmapData& GetData() const { return mData; }
    // The first pixel of a row of the locked rectangle.
    uint32_t* Row(uint32_t y) const;

private:
    Gdiplus::Bitmap* mBitmap;
    Gdiplus::BitmapData mData;
    bool mLocked = false;
};
}
