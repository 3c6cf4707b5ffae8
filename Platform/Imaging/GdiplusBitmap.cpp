/*
 * Keeps a bitmap's pixel memory and the Cairo surface used for drawing in step. The constructors
 * and FromMemory set up the memory; DrawingSurface makes the surface at first need. Code that
 * touches the memory directly calls FinishDrawing first, so that finished drawing is in it, and
 * PixelsChanged after writing, so that the surface does not show old pixels. A failed construction
 * stays in mConstruction, which the calls on pixels check before anything else.
 */
#include "Platform/Imaging/GdiplusBitmap.h"

#include "Platform/Imaging/GdiplusGraphics.h"
#include "Platform/Imaging/ImageDecoders.h"
#include "Platform/Imaging/PremultipliedPixels.h"

#include <cairo.h>

#include <cstring>
#include <new>

namespace Gdiplus
{
namespace
{
bool KnownFormat(PixelFormat format)
{
    return format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB;
}
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0)
{
    // Dividing the stride avoids overflow in width * 4. For a width of 100, a stride of 400 passes
    // and 396 does not; a negative stride fails as well.
    if (width <= 0 || height <= 0 || !KnownFormat(format) || !scan0 || stride % 4 != 0 || stride / 4 < width)
    {
        mConstruction = mLastStatus = InvalidParameter;
        return;
    }
    mWidth = width;
    mHeight = height;
    mStride = stride;
    // mOwnedPixels stays empty, so the destructor leaves the caller's memory alone.
    mScan0 = scan0;
    mFormat = format;
}

Bitmap::Bitmap(INT width, INT height, Graphics* target) : Bitmap(width, height, PixelFormat32bppPARGB)
{
    if (target && mConstruction == Ok)
        SetResolution(target->GetDpiX(), target->GetDpiY());
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format)
{
    if (width <= 0 || height <= 0 || !KnownFormat(format))
    {
        mConstruction = mLastStatus = InvalidParameter;
        return;
    }
    size_t bytes = size_t(width) * size_t(height) * 4;
    // The width limit keeps the stride within an INT: 536870911 * 4 = 2147483644 still fits. The
    // empty parentheses zero the pixels, and a failed allocation gives null instead of throwing.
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
    mFormat = format;
}

Bitmap::~Bitmap()
{
    if (mSurface)
        cairo_surface_destroy(mSurface);
}

std::unique_ptr<Bitmap> Bitmap::FromMemory(const void* data, size_t size, uint64_t maxPixels, bool* overMaxPixels)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    Platform::Imaging::DecodedImage image;
    bool decoded = false;
    if (bytes && Platform::Imaging::IsPng(bytes, size))
        decoded = Platform::Imaging::DecodePng(bytes, size, image, maxPixels);
    else if (bytes && Platform::Imaging::IsJpeg(bytes, size))
        decoded = Platform::Imaging::DecodeJpeg(bytes, size, image, maxPixels);
    // Set before the null return, so the caller learns the reason along with it. An image beyond
    // the fixed limits does not count as over maxPixels.
    if (overMaxPixels)
        *overMaxPixels = image.TooLarge && Platform::Imaging::WithinDecodingLimits(image.Width, image.Height);
    if (!decoded)
        return nullptr;
    std::unique_ptr<Bitmap> bitmap(new Bitmap());
    bitmap->mWidth = static_cast<INT>(image.Width);
    bitmap->mHeight = static_cast<INT>(image.Height);
    bitmap->mStride = bitmap->mWidth * 4;
    bitmap->mOwnedPixels = std::move(image.Pixels);
    // Read after the move: image.Pixels no longer holds the block.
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
    return mConstruction == Ok ? mFormat : 0;
}

Status Bitmap::SetResolution(REAL dpiX, REAL dpiY)
{
    if (mConstruction != Ok)
        return Record(mConstruction);
    // Written as a negation so that NaN, for which every comparison is false, is refused too.
    if (!(dpiX > 0) || !(dpiY > 0))
        return Record(InvalidParameter);
    mDpiX = dpiX;
    mDpiY = dpiY;
    return Ok;
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData)
{
    if (mConstruction != Ok)
        return Record(mConstruction);
    if (mLocked)
        return Record(WrongState);
    Rect area = rect ? *rect : Rect{0, 0, mWidth, mHeight};
    // Subtracting from the bitmap's size cannot overflow as X + Width could. In a bitmap 100 wide,
    // X = 90 with Width = 10 fits; X = 91 does not.
    bool inside = area.X >= 0 && area.Y >= 0 && area.Width > 0 && area.Height > 0 && area.Width <= mWidth - area.X &&
                  area.Height <= mHeight - area.Y;
    bool modeKnown = (flags & (ImageLockModeRead | ImageLockModeWrite)) != 0 &&
                     (flags & ~UINT(ImageLockModeRead | ImageLockModeWrite)) == 0;
    if (!lockedData || !inside || !modeKnown || format != mFormat)
        return Record(InvalidParameter);
    FinishDrawing();
    lockedData->Width = static_cast<UINT>(area.Width);
    lockedData->Height = static_cast<UINT>(area.Height);
    lockedData->Stride = mStride;
    lockedData->PixelFormat = mFormat;
    lockedData->Scan0 = PixelAddress(area.X, area.Y);
    lockedData->Reserved = 0;
    mLocked = true;
    // Kept for UnlockBits, which ignores its argument and needs to know whether the lock was for
    // writing.
    mLockFlags = flags;
    // Writes land in the memory: the drawing copy is stale from now on.
    if (flags & ImageLockModeWrite)
        PixelsChanged();
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData*)
{
    if (mConstruction != Ok)
        return Record(mConstruction);
    if (!mLocked)
        return Record(WrongState);
    mLocked = false;
    // A surface may have been made or read during the lock, before the last writes, so it is
    // brought up to date again.
    if (mLockFlags & ImageLockModeWrite)
        PixelsChanged();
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
    FinishDrawing();
    ARGB value;
    std::memcpy(&value, PixelAddress(x, y), sizeof value);
    *color = Color(Premultiplied() ? Platform::Imaging::Unpremultiply(value) : value);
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
    // Must come before the write: PixelsChanged drops a straight bitmap's copy, and drawing not
    // yet written back would go with it.
    FinishDrawing();
    ARGB value = Premultiplied() ? Platform::Imaging::Premultiply(color.GetValue()) : color.GetValue();
    std::memcpy(PixelAddress(x, y), &value, sizeof value);
    PixelsChanged();
    return Ok;
}

Status Bitmap::GetLastStatus() const
{
    Status last = mLastStatus;
    mLastStatus = Ok;
    return last;
}

// Ok does not clear an earlier failure; only GetLastStatus does.
Status Bitmap::Record(Status status) const
{
    if (status != Ok)
        mLastStatus = status;
    return status;
}

BYTE* Bitmap::PixelAddress(INT x, INT y) const
{
    // Widened before multiplying: row 40000 at a stride of 65536 starts at byte 2621440000, beyond
    // a 32-bit INT.
    return mScan0 + ptrdiff_t(y) * mStride + ptrdiff_t(x) * 4;
}

cairo_surface_t* Bitmap::DrawingSurface()
{
    if (mSurface || mConstruction != Ok)
        return mSurface;
    cairo_surface_t* surface;
    if (Premultiplied())
    {
        // The surface works on mScan0 itself, so drawing needs no copying back.
        surface = cairo_image_surface_create_for_data(mScan0, CAIRO_FORMAT_ARGB32, mWidth, mHeight, mStride);
    }
    else
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, mWidth, mHeight);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        {
            Platform::Imaging::PremultiplyRows(mScan0, mStride, cairo_image_surface_get_data(surface),
                                               cairo_image_surface_get_stride(surface), mWidth, mHeight);
            // Cairo must be told of pixels written without it, or it may use what it remembers of
            // them.
            cairo_surface_mark_dirty(surface);
        }
    }
    // Cairo reports failure through a surface in an error state, not through null. mSurface stays
    // null, so the next call tries again.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        Record(OutOfMemory);
        return nullptr;
    }
    mSurface = surface;
    return mSurface;
}

void Bitmap::StoreDrawing()
{
    if (!mSurface)
        return;
    cairo_surface_flush(mSurface);
    if (!Premultiplied())
        Platform::Imaging::UnpremultiplyRows(cairo_image_surface_get_data(mSurface),
                                             cairo_image_surface_get_stride(mSurface), mScan0, mStride, mWidth,
                                             mHeight);
}

void Bitmap::FinishDrawing()
{
    // The copy is written back only while a graphics draws into the bitmap. Otherwise it holds
    // nothing new, and the round trip would lose colour: straight 0x00FF0000 premultiplies to 0
    // and cannot be recovered.
    if (mDrawingGraphics > 0)
        StoreDrawing();
    else if (mSurface)
        cairo_surface_flush(mSurface);
}

void Bitmap::PixelsChanged()
{
    if (!mSurface)
        return;
    if (Premultiplied())
    {
        cairo_surface_mark_dirty(mSurface);
        return;
    }
    // DrawingSurface converts the pixels afresh when the next drawing asks for them.
    cairo_surface_destroy(mSurface);
    mSurface = nullptr;
}
}
