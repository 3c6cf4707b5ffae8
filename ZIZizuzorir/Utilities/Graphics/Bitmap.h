#pragma once
// VX::LBitmap: every image the control panel shows: a rectangular region of a GDI+ bitmap.
// Images are named by a file path or by "::" and the name of a "GDIPLUS" resource of the
// program (see LoadFileOrResource), decoded once and shared through a global cache for as long
// as somebody outside the cache holds them. Bitmaps can be cut into sub-bitmaps (regions of a
// sheet of images, always relative to the root bitmap that holds the pixels), copied into
// writeable pixels of their own, made in memory filled with one colour or a gradient, and
// tinted by a colorizer. GUI thread only: the cache has no lock.
#include "ZIZizuzorir/Utilities/Graphics/BitmapData.h"
#include "ZIZizuzorir/Utilities/Graphics/ColorRGBA.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace Gdiplus
{
class Bitmap;
}

namespace VX
{
class LColorizer;

class LBitmap : public virtual LRefCountedObject
{
public:
    // An image file larger than this is refused before a byte of it is read: the decoder takes
    // no image of more than 2^25 pixels, and a file of a skin image far below it.
    static constexpr uint64_t kMaxImageFileBytes = uint64_t{16} << 20;
    // The pixels the images a program holds take together: the decoded images and the copies
    // made of them (GetWriteable, to tint or cut by a mask). Each image is bounded by the
    // decoder; without a bound on their sum, a folder of a few small files that each decode to
    // the largest image takes gigabytes, so an image or copy past it is refused
    // (kImagesTooLarge), whatever it alone would take.
    static constexpr uint64_t kMaxHeldPixels = uint64_t{1} << 25;
    static constexpr const char* kImagesTooLarge = "the images held would take more than 33554432 pixels together";
    // What GetWriteable raises for a copy past kMaxHeldPixels; its text is kImagesTooLarge.
    struct TooManyPixels : std::length_error
    {
        TooManyPixels() : std::length_error(kImagesTooLarge) {}
    };
    // The pixels the images and copies held now take together.
    static uint64_t GetHeldPixels();

    // The cached bitmap of an image name, else the image decoded (PNG or JPEG) and cached;
    // null, with nothing cached, when it cannot be read or decoded (a later call tries again),
    // with why in `why` when given ("not found", "larger than 16777216 bytes", "it is no image
    // this program can decode", kImagesTooLarge, ...). "::" names are cached by the name upper-cased, so their
    // letter case does not count; files by their canonical path, letter case kept.
    static RCPtr<LBitmap> FindOrLoad(const StringW& name, std::string* why = nullptr);
    // The cache key of an image name.
    static StringW GetCacheKey(const StringW& name);

    // A bitmap showing the region (x, y, width, height) of this one, cut to this one's region;
    // a width or height of at most 0 asks for the whole of it. A region wholly outside gives
    // an empty bitmap, whose reads fail softly. Its parent is this bitmap's root.
    RCPtr<LBitmap> GetSubBitmap(int32_t x, int32_t y, int32_t width, int32_t height);
    // A new root bitmap with its own copy of this region's pixels (empty for an empty region).
    // "Runtime Error" when the pixels cannot be locked (somebody holds a lock on them);
    // TooManyPixels when the copy would pass kMaxHeldPixels.
    RCPtr<LBitmap> GetWriteable();
    // A bitmap of `size` in memory, every pixel the colour packed. "Runtime Error" for a width
    // or height of at most 0.
    static RCPtr<LBitmap> CreateFilledBitmap(const PointT<int32_t>& size, const ColorRGBA& color);

    // Read access to the pixels, locked while the result lives: a sub-bitmap's gives its
    // root's, the whole root region.
    RCPtr<LBitmapData> GetBitmapData();
    // The GDI+ bitmap holding the pixels: this one's, else its root's; null for an empty one.
    Gdiplus::Bitmap* GetGdiplusBitmap() const;
    // The colour of pixel (x, y) of the region; all components 0 outside the region or when
    // the pixel cannot be read.
    ColorRGBA GetColorAtPoint(int32_t x, int32_t y) const;

    const RectT<int32_t>& GetRect() const { return mRect; }
    RectT<int32_t> GetRootRect() const;
    const StringW& GetImageName() const { return mImageName; }
    StringW GetRootImageName() const;
    const RCPtr<LBitmap>& GetParent() const { return mParent; }
    const RCPtr<LColorizer>& GetColorizer() const { return mColorizer; }

    // Colorizing (always a new bitmap; the source is never changed).
    //
    // The image tinted, else the mask tinted, else (neither given) CreateColorizedBitmap of
    // `size`. Tinting blends each pixel's red, green and blue toward the colorizer's colour
    // with the weight a = alpha modifier × the colour's alpha, keeping the pixel's alpha; a
    // gradient gives each pixel the colour of the gradient there. With both an image and a
    // mask, the tinted image's alpha is then multiplied by the mask's (pixels the mask does
    // not reach become transparent). "Runtime Error" without a colorizer when an image or mask
    // is given, or when the pixels cannot be locked.
    static RCPtr<LBitmap> ApplyColorizer(const RCPtr<LColorizer>& colorizer, float alphaModifier,
                                         const PointT<int32_t>& size, const RCPtr<LBitmap>& image,
                                         const RCPtr<LBitmap>& mask);
    // A bitmap of `size` filled with the colorizer's colour (alpha times the modifier), or its
    // gradient. "Runtime Error" for a width or height of at most 0 or no colorizer.
    static RCPtr<LBitmap> CreateColorizedBitmap(const RCPtr<LColorizer>& colorizer, float alphaModifier,
                                                const PointT<int32_t>& size);
    // The gradient fill: each pixel takes the colorizer's colour (LColorizer::GetColorAt) at
    // its centre, the bitmap showing `area` of the gradient's unit square ((0, 0) its top-left
    // corner, (1, 1) its bottom-right): the whole of it by default, or the part a drawing
    // shows of a part larger than it is drawn. A solid colorizer fills with its colour. Errors
    // as CreateColorizedBitmap.
    static RCPtr<LBitmap> CreateGradientFilledBitmap(const RCPtr<LColorizer>& colorizer, float alphaModifier,
                                                     const PointT<int32_t>& size,
                                                     const RectT<float>& area = {0, 0, 1, 1});

    // The root's image name; when that is empty, the colorizer's name, if any.
    StringW ToString() const override;
    // Takes a cached bitmap out of the cache: 0 when nobody but the caller holds it then,
    // else E_FAIL.
    HRESULT ReleaseInternalReferences() override;

private:
    LBitmap();
    // Decodes the named image (see FindOrLoad); without pixels, and why in `why`, when that fails.
    LBitmap(const StringW& name, const StringW& cacheKey, std::string& why);
    ~LBitmap() override;
    // A root bitmap of that size over zero-filled pixels in memory of its own.
    static RCPtr<LBitmap> CreateInMemory(int32_t width, int32_t height);
    // Blends every pixel toward the colorizer's colour (or gradient).
    void Tint(const LColorizer& colorizer, float alphaModifier);
    // Multiplies every pixel's alpha by the mask's at the same place.
    void CutByMask(const RCPtr<LBitmap>& mask);

    RectT<int32_t> mRect;   // the region shown, in pixels of the GDI+ bitmap
    RCPtr<LBitmap> mParent; // the root this was cut from; null for a root
    StringW mImageName;     // empty in memory, and once out of the cache
    StringW mCacheKey;
    RCPtr<LBitmapData> mBitmapData;                  // the pixels of bitmaps made in memory
    RCPtr<LColorizer> mColorizer;                    // the colorizer last applied
    std::unique_ptr<Gdiplus::Bitmap> mGdiplusBitmap; // null for a sub-bitmap
    uint64_t mHeldPixels = 0;                        // what this one counts in GetHeldPixels
};
}
