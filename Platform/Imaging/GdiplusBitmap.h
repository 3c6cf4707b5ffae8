#pragma once
// GDI+'s bitmap: a rectangle of 32-bit ARGB pixels, decoded from a PNG or JPEG image, made over
// the caller's memory, or made of a size. Pixels are reached by locking a rectangle (the lock
// hands out the address of the bitmap's own pixels, so writes land in the bitmap) or one at a
// time.
//
// As in GDI+, every call answers a status, and a bitmap keeps the last failure of its calls
// until GetLastStatus reads it. A bitmap is used by one thread at a time.
#include "Platform/Imaging/GdiplusTypes.h"

#include <cstddef>
#include <memory>

namespace Gdiplus
{
class Bitmap
{
public:
    // Over the caller's memory: `height` rows of `width` pixels, `stride` bytes apart from
    // `scan0`. Nothing is copied; the memory must outlive the bitmap. A size that is not
    // positive, a stride shorter than a row or not a multiple of 4, a null `scan0` or another
    // format than PixelFormat32bppARGB leave a bitmap whose calls all fail with
    // InvalidParameter (which GetLastStatus reports once).
    Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
    // Of a size: owned pixels, all transparent black (0); rows 4 × width bytes apart. A size
    // that is not positive or another format fails as above, a size too large to allocate with
    // OutOfMemory.
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Decodes a PNG or JPEG image from memory into owned pixels, not premultiplied, with the
    // values the file holds (no gamma or colour-profile conversion; 16-bit samples are scaled to
    // 8 bits; JPEG pixels are opaque). Null when the bytes are neither, do not decode, or
    // describe an image wider or higher than 16384 pixels or of more than 2^25 pixels.
    static std::unique_ptr<Bitmap> FromMemory(const void* data, size_t size);

    // 0 for a bitmap whose construction failed.
    UINT GetWidth() const;
    UINT GetHeight() const;
    PixelFormat GetPixelFormat() const;

    // Locks `rect` (null: the whole bitmap), which must lie wholly inside the bitmap and not be
    // empty, for reading and/or writing (ImageLockModeRead, ImageLockModeWrite), in
    // PixelFormat32bppARGB; `lockedData` then holds its size, the bitmap's stride and the
    // address of its first pixel in the bitmap's own memory. One lock at a time: a second one
    // fails with WrongState until UnlockBits. Anything else is InvalidParameter.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData);
    // Ends the lock; WrongState when the bitmap is not locked.
    Status UnlockBits(BitmapData* lockedData);
    // One pixel: InvalidParameter outside the bitmap, WrongState while the bitmap is locked;
    // on failure `color` is left as it was.
    Status GetPixel(INT x, INT y, Color* color);
    Status SetPixel(INT x, INT y, const Color& color);
    // The last failure of a call on this bitmap, or Ok; reading it resets it to Ok.
    Status GetLastStatus() const;

private:
    Bitmap() = default;
    // Keeps a failure as the last status; answers `status`.
    Status Record(Status status) const;
    BYTE* PixelAddress(INT x, INT y) const;

    INT mWidth = 0;
    INT mHeight = 0;
    INT mStride = 0;        // bytes from one row to the next
    BYTE* mScan0 = nullptr; // first pixel: the caller's memory or mOwnedPixels
    std::unique_ptr<BYTE[]> mOwnedPixels;
    Status mConstruction = Ok; // a failed construction fails every call
    bool mLocked = false;
    mutable Status mLastStatus = Ok;
};
}
