// The GDI+ back-end's bitmaps: each bitmap prepared once per size and resize type, then drawn
// as a cached bitmap.
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/GdiplusGraphics.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <new>

namespace VX
{
namespace
{
// Turns a bitmap into a picture already resized for its destination and draws that picture from a
// cache. DrawBitmap looks up the bitmap, size and resize type; a hit is drawn at once, while a
// miss goes through PrepareBitmap, is drawn, and is stored if it fits the byte budget.
// PrepareBitmap renders into a temporary picture, then converts it to a cached bitmap for the
// target graphics. The cache and the running total mBitmapBytes are shared state, so room is made
// before a new picture is prepared.
float ToLimitedFloat(int32_t value)
{
    // The limit is 2^23; whole numbers up to there convert to float exactly, so later comparisons
    // of sizes are exact too.
    return float(std::clamp(value, -8388608, 8388608));
}
}

// The hash takes bits 4 to 11 of the GDI+ bitmap's address: 0x12340 gives 0x34. A null bitmap
// hashes as address 0.
LGDIRenderer::CashableBitmapDescriptor::CashableBitmapDescriptor(const RCPtr<LBitmap>& bitmap, int32_t width,
                                                                 int32_t height, int32_t resizeType)
    : mBitmap(bitmap.Get()), mWidth(width), mHeight(height), mResizeType(resizeType),
      mHashBits(GetBits<8, 4>(reinterpret_cast<intptr_t>(bitmap ? bitmap->GetGdiplusBitmap() : nullptr)))
{
}

std::vector<PointT<float>> LGDIRenderer::TileCopyPositions(const PointT<float>& source,
                                                           const PointT<float>& destination)
{
    std::vector<PointT<float>> positions;
    // The negated tests also turn away NaN. An empty result means too many repeats on one axis, or
    // no usable source size, and makes the caller fill with a texture instead.
    if (!(source.x > 0) || !(source.y > 0) || destination.x / source.x >= 3 || destination.y / source.y >= 3)
        return positions;
    // At most three steps per axis get here. A 40x30 source on 100x50 gives x = 0, 40, 80 and y =
    // 0, 30, so six positions; copies past the edge are cut by the picture.
    for (float x = 0; x < destination.x; x += source.x)
        for (float y = 0; y < destination.y; y += source.y)
            positions.push_back({x, y});
    return positions;
}

RCPtr<LGDIRenderer::LCachedBitmap> LGDIRenderer::PrepareBitmap(Gdiplus::Graphics& target, const LBitmap& bitmap,
                                                               int32_t width, int32_t height, int32_t resizeType)
{
    // Memory that cannot be had for the picture or the source's pixels is said: a picture
    // drawn without them must not pass for the bitmap.
    auto require = [](Gdiplus::Status status) {
        if (status == Gdiplus::OutOfMemory)
            throw std::bad_alloc();
    };
    Gdiplus::Bitmap picture(width, height, &target);
    require(picture.GetLastStatus());
    std::unique_ptr<Gdiplus::CachedBitmap> cached;
    {
        Gdiplus::Graphics graphics(&picture);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        Gdiplus::Bitmap* source = bitmap.GetGdiplusBitmap();
        const RectT<int32_t>& region = bitmap.GetRect();
        float sx = ToLimitedFloat(region.x), sy = ToLimitedFloat(region.y);
        float sw = ToLimitedFloat(region.width), sh = ToLimitedFloat(region.height);
        float dw = float(width), dh = float(height);
        auto draw = [&](float x, float y, float w, float h) {
            // Without a source nothing is drawn and the picture stays blank, yet it is still
            // cached.
            if (source)
                require(graphics.DrawImage(source, Gdiplus::RectF{x, y, w, h}, sx, sy, sw, sh, Gdiplus::UnitPixel));
        };
        // At equal sizes every resize type would give the same picture, so resizeType is not
        // looked at here.
        if (sw == dw && sh == dh)
        {
            draw(0, 0, dw, dh);
        }
        else
        {
            switch (resizeType)
            {
            case kResizeStretch:
                draw(0, 0, dw, dh);
                break;
            case kResizeTile:
            {
                std::vector<PointT<float>> copies = TileCopyPositions({sw, sh}, {dw, dh});
                if (!copies.empty())
                {
                    for (const PointT<float>& at : copies)
                        draw(at.x, at.y, sw, sh);
                    break;
                }
                // Many repeats: one fill with the region as a texture.
                Gdiplus::Bitmap tiled(width, height, Gdiplus::PixelFormat32bppARGB);
                require(tiled.GetLastStatus());
                if (source)
                {
                    // The brush's tiles start at the origin, so the pattern begins at the top left
                    // corner as the separate copies do.
                    Gdiplus::Graphics filler(&tiled);
                    Gdiplus::TextureBrush brush(source, Gdiplus::WrapModeTile, sx, sy, sw, sh);
                    require(brush.GetLastStatus());
                    require(filler.FillRectangle(&brush, Gdiplus::RectF{0, 0, dw, dh}));
                }
                require(graphics.DrawImage(&tiled, Gdiplus::RectF{0, 0, dw, dh}, 0, 0, dw, dh, Gdiplus::UnitPixel));
                break;
            }
            case kResizeCenter:
                // A source larger than the destination gets a negative offset and loses both
                // edges: 200 wide on 100 starts at -50.
                draw((dw - sw) * 0.5f, (dh - sh) * 0.5f, sw, sh);
                break;
            case kResizeAspectFit:
                // The smaller ratio decides the scale. A 200x100 source on 100x100 has ratios 0.5
                // and 1, so it is drawn 100x50 at y = 25.
                if (dw / sw < dh / sh)
                {
                    float s = dw / sw;
                    draw(0, (dh - sh * s) * 0.5f, dw, sh * s);
                }
                else
                {
                    float s = dh / sh;
                    draw((dw - sw * s) * 0.5f, 0, sw * s, dh);
                }
                break;
            default:
                VX_THROW_INVALID_ARGUMENT("Invalid ResizeType passed to DrawBitmap.");
            }
        }
        cached = std::make_unique<Gdiplus::CachedBitmap>(&picture, &target);
        require(cached->GetLastStatus());
    }
    return RCPtr<LCachedBitmap>(
        new LCachedBitmap(std::move(cached), bitmap, size_t(width) * size_t(height) * 4, mBitmapBytes));
}

void LGDIRenderer::DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int32_t>& destination, int32_t resizeType)
{
    Gdiplus::Graphics* graphics = CurrentGraphics();
    if (!graphics)
        VX_THROW_RUNTIME_ERROR();
    if (!bitmap || destination.width <= 0 || destination.height <= 0)
        return;
    // The prepared picture depends on the resize type too: one bitmap at one size may be drawn
    // stretched here and centred there.
    RCPtr<LCachedBitmap>& entry =
        mBitmapCache.Acquire({bitmap, destination.width, destination.height, resizeType}, false);
    if (entry)
    {
        graphics->DrawCachedBitmap(entry->mCachedBitmap.get(), destination.x, destination.y);
        return;
    }
    // Four bytes per pixel, widened before multiplying so that the product is not formed in 32-bit
    // int: 1920x1080 takes 8294400.
    size_t bytes = size_t(destination.width) * size_t(destination.height) * 4;
    // A picture larger than the whole budget releases nothing, as it will not be stored. Otherwise
    // the oldest entries go until it fits or none can be released.
    while (bytes <= kBitmapCacheBytes && mBitmapBytes + bytes > kBitmapCacheBytes && mBitmapCache.ReleaseOldest())
    {
    }
    // Held apart from the entry, so if preparing throws, the entry stays empty and the next call
    // tries again.
    RCPtr<LCachedBitmap> prepared =
        PrepareBitmap(*graphics, *bitmap, destination.width, destination.height, resizeType);
    graphics->DrawCachedBitmap(prepared->mCachedBitmap.get(), destination.x, destination.y);
    if (bytes <= kBitmapCacheBytes)
        entry = prepared;
}
}
