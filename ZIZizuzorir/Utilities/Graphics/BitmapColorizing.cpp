// Colorizing bitmaps: tinting an image or a mask toward a colorizer's colour or gradient,
// cutting a tinted image by a mask, and bitmaps filled with a colour or a gradient. Every
// result is a new bitmap in memory that remembers its colorizer; the source, which the bitmap
// cache may share, is never changed.
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include "Platform/Imaging/GdiplusBitmap.h"
#include "ZIZizuzorir/Utilities/Graphics/BitmapLock.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"

namespace VX
{
namespace
{
// Fractions of the size at the centre of pixel (x, y).
float Centre(int32_t index, int32_t extent)
{
    return (static_cast<float>(index) + 0.5f) / static_cast<float>(extent);
}

// The low 8 bits of a rounded blend; outside the 32-bit range (only for colours far outside
// 0 to 1) 0.
uint32_t LowByte(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFF;
}

// A channel v blended toward the colour's channel c' = a × c with the weight a.
uint32_t Blend(uint32_t v, float weighted, float a)
{
    return LowByte((static_cast<float>(v) / 255.0f * (1.0f - a) + weighted) * 255.0f + 0.5f);
}
}

RCPtr<LBitmap> LBitmap::CreateColorizedBitmap(const RCPtr<LColorizer>& colorizer, float alphaModifier,
                                              const PointT<int32_t>& size)
{
    if (size.x <= 0 || size.y <= 0 || !colorizer)
        VX_THROW_RUNTIME_ERROR();
    RCPtr<LBitmap> result;
    if (colorizer->IsGradient())
    {
        result = CreateGradientFilledBitmap(colorizer, alphaModifier, size);
    }
    else
    {
        ColorRGBA color = colorizer->GetColor();
        color.alpha *= alphaModifier;
        result = CreateFilledBitmap(size, color);
    }
    result->mColorizer = colorizer;
    return result;
}

RCPtr<LBitmap> LBitmap::CreateGradientFilledBitmap(const RCPtr<LColorizer>& colorizer, float alphaModifier,
                                                   const PointT<int32_t>& size, const RectT<float>& area)
{
    if (size.x <= 0 || size.y <= 0 || !colorizer)
        VX_THROW_RUNTIME_ERROR();
    RCPtr<LBitmap> bitmap = CreateInMemory(size.x, size.y);
    for (int32_t y = 0; y < size.y; ++y)
    {
        LONG* row = bitmap->mBitmapData->GetPixelAddress(0, y);
        const float v = area.y + Centre(y, size.y) * area.height;
        for (int32_t x = 0; x < size.x; ++x)
        {
            ColorRGBA color = colorizer->GetColorAt(area.x + Centre(x, size.x) * area.width, v);
            color.alpha *= alphaModifier;
            row[x] = static_cast<LONG>(color.ToARGB());
        }
    }
    bitmap->mColorizer = colorizer;
    return bitmap;
}

RCPtr<LBitmap> LBitmap::ApplyColorizer(const RCPtr<LColorizer>& colorizer, float alphaModifier,
                                       const PointT<int32_t>& size, const RCPtr<LBitmap>& image,
                                       const RCPtr<LBitmap>& mask)
{
    if (!image && !mask)
        return CreateColorizedBitmap(colorizer, alphaModifier, size);
    if (!colorizer)
        VX_THROW_RUNTIME_ERROR();
    RCPtr<LBitmap> target = (image ? image : mask)->GetWriteable();
    target->mColorizer = colorizer;
    target->Tint(*colorizer, alphaModifier);
    if (image && mask)
        target->CutByMask(mask);
    return target;
}

void LBitmap::Tint(const LColorizer& colorizer, float alphaModifier)
{
    if (mRect.width <= 0 || mRect.height <= 0)
        return;
    BitmapLock pixels(mGdiplusBitmap.get(), mRect, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite);
    if (!pixels.IsLocked())
        VX_THROW_RUNTIME_ERROR();
    for (int32_t y = 0; y < mRect.height; ++y)
    {
        uint32_t* row = pixels.Row(uint32_t(y));
        for (int32_t x = 0; x < mRect.width; ++x)
        {
            ColorRGBA color = colorizer.GetColorAt(Centre(x, mRect.width), Centre(y, mRect.height));
            float a = alphaModifier * color.alpha;
            uint32_t pixel = row[x];
            row[x] = (pixel & 0xFF000000u) | Blend(pixel >> 16 & 0xFF, a * color.red, a) << 16 |
                     Blend(pixel >> 8 & 0xFF, a * color.green, a) << 8 | Blend(pixel & 0xFF, a * color.blue, a);
        }
    }
}

void LBitmap::CutByMask(const RCPtr<LBitmap>& mask)
{
    if (mRect.width <= 0 || mRect.height <= 0)
        return;
    RCPtr<LBitmap> cut = mask->GetWriteable();
    BitmapLock pixels(mGdiplusBitmap.get(), mRect, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite);
    if (!pixels.IsLocked())
        VX_THROW_RUNTIME_ERROR();
    for (int32_t y = 0; y < mRect.height; ++y)
    {
        uint32_t* row = pixels.Row(uint32_t(y));
        const LONG* maskRow = y < cut->mRect.height ? cut->mBitmapData->GetPixelAddress(0, y) : nullptr;
        for (int32_t x = 0; x < mRect.width; ++x)
        {
            uint32_t coverage = maskRow && x < cut->mRect.width ? static_cast<uint32_t>(maskRow[x]) >> 24 : 0;
            uint32_t alpha = ((row[x] >> 24) * coverage + 127) / 255;
            row[x] = (row[x] & 0x00FFFFFFu) | alpha << 24;
        }
    }
}
}
