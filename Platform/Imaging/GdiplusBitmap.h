#pragma once
// GDI+'s bitmap: a rectangle of 32-bit ARGB pixels, straight or premultiplied, decoded from a
// PNG or JPEG image, made over the caller's memory, or made of a size. Pixels are reached by
// locking a rectangle (the lock hands out the address of the bitmap's own pixels, so writes land
// in the bitmap) or one at a time, and drawn with and into by Graphics (GdiplusGraphics.h).
//
// Drawing works on premultiplied pixels (Cairo's image surfaces). A premultiplied bitmap is
// drawn in place; a straight one is converted once into a premultiplied copy, kept until a write
// lock or SetPixel changes the pixels. A graphics drawing into a straight bitmap draws into that
// copy and writes its pixels back when it is flushed or deleted.
//
// As in GDI+, every call answers a status, and a bitmap keeps the last failure of its calls
// until GetLastStatus reads it. A bitmap is used by one thread at a time.
#include "Platform/Imaging/GdiplusTypes.h"
#include "Platform/Imaging/ImageDecoders.h"

#include <cstddef>
#include <memory>

struct _cairo_surface;

namespace Gdiplus
{
class Graphics;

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
    // Of a size, for drawing into and drawing with `target`: premultiplied, at the target's
    // resolution.
    Bitmap(INT width, INT height, Graphics* target);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Decodes a PNG or JPEG image from memory into owned pixels, not premultiplied, with the
    // values the file holds (no gamma or colour-profile conversion; 16-bit samples are scaled to
    // 8 bits; JPEG pixels are opaque). Null when the bytes are neither, do not decode, or
    // describe an image wider or higher than 16384 pixels or of more than 2^25 pixels, or of
    // more than `maxPixels`. `overMaxPixels`, when given, tells whether the image was refused
    // for that last reason alone, before any of it was decoded.
    static std::unique_ptr<Bitmap> FromMemory(const void* data, size_t size,
                                              uint64_t maxPixels = Platform::Imaging::kMaxDecodedPixels,
                                              bool* overMaxPixels = nullptr);

    // 0 for a bitmap whose construction failed.
    UINT GetWidth() const;
    UINT GetHeight() const;
    PixelFormat GetPixelFormat() const;
    // Dots per inch the bitmap is meant for; 96 unless set.
    REAL GetHorizontalResolution() const { return mDpiX; }
    REAL GetVerticalResolution() const { return mDpiY; }
    Status SetResolution(REAL dpiX, REAL dpiY);

    // Locks `rect` (null: the whole bitmap), which must lie wholly inside the bitmap and not be
    // empty, for reading and/or writing (ImageLockModeRead, ImageLockModeWrite), in the
    // bitmap's own format (nothing is converted); `lockedData` then holds its size, the
    // bitmap's stride and the address of its first pixel in the bitmap's own memory. One lock
    // at a time: a second one fails with WrongState until UnlockBits. Anything else is
    // InvalidParameter.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData);
    // Ends the lock; WrongState when the bitmap is not locked.
    Status UnlockBits(BitmapData* lockedData);
    // One pixel, as a straight colour whatever the bitmap's format: InvalidParameter outside
    // the bitmap, WrongState while the bitmap is locked; on failure `color` is left as it was.
    Status GetPixel(INT x, INT y, Color* color);
    Status SetPixel(INT x, INT y, const Color& color);
    // The last failure of a call on this bitmap, or Ok; reading it resets it to Ok.
    Status GetLastStatus() const;

private:
    friend class Graphics;
    friend class TextureBrush;
    friend class CachedBitmap;

    Bitmap() = default;
    // Keeps a failure as the last status; answers `status`.
    Status Record(Status status) const;
    BYTE* PixelAddress(INT x, INT y) const;
    bool Premultiplied() const { return mFormat == PixelFormat32bppPARGB; }

    // The premultiplied pixels drawing reads and writes: over the bitmap's own memory when it
    // is premultiplied, else the converted copy (made now when there is none). Null for a
    // bitmap whose construction failed, or when no surface can be made.
    _cairo_surface* DrawingSurface();
    // After drawing into the surface: a premultiplied bitmap's memory is current once Cairo
    // has finished; a straight one gets the copy's pixels back, unpremultiplied.
    void StoreDrawing();
    // Before the pixels are read or written directly: Cairo finishes what it drew, and what
    // graphics still draw into a straight bitmap's copy is written back.
    void FinishDrawing();
    // After the pixels were written directly: a straight bitmap's copy is dropped, a
    // premultiplied one's surface told to read the memory again.
    void PixelsChanged();

    INT mWidth = 0;
    INT mHeight = 0;
    INT mStride = 0;        // bytes from one row to the next
    BYTE* mScan0 = nullptr; // first pixel: the caller's memory or mOwnedPixels
    std::unique_ptr<BYTE[]> mOwnedPixels;
    PixelFormat mFormat = PixelFormat32bppARGB;
    REAL mDpiX = 96;
    REAL mDpiY = 96;
    _cairo_surface* mSurface = nullptr; // see DrawingSurface; owned (one Cairo reference)
    INT mDrawingGraphics = 0;           // graphics drawing into this bitmap now
    Status mConstruction = Ok;          // a failed construction fails every call
    bool mLocked = false;
    UINT mLockFlags = 0;
    mutable Status mLastStatus = Ok;
};
}
