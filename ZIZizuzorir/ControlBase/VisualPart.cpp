#include "ZIZizuzorir/ControlBase/VisualPart.h"

#include "ZIZizuzorir/Renderer/Renderer.h"
#include "ZIZizuzorir/System/DebugStream.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <string>

namespace VX
{
namespace
{
constexpr uint32_t kNoColor = 0x00FFFFFFu;
constexpr float kSizeTolerance = 1.1920929e-06f;
constexpr float kFloatPixelLimit = 8388608.0f;
// The most columns, and rows, of a block that a hit test of a scaled-down part reads.
constexpr int64_t kBlockSamples = 16;

// The largest integer not above v, within a relative tolerance of 2^-23, so that a product a
// rounding error below a whole pixel counts as on it.
int32_t FloorWithTolerance(float v)
{
    constexpr float kTolerance = 1.0f / 8388608.0f;
    return v >= 0 ? int32_t(v + v * kTolerance) : int32_t(v - v * kTolerance - 1);
}

std::vector<LVisualPart::UnreadImage>& UnreadImages()
{
    static auto* images = new std::vector<LVisualPart::UnreadImage>;
    return *images;
}

std::vector<LVisualPart::UndrawnPart>& UndrawnParts()
{
    static auto* parts = new std::vector<LVisualPart::UndrawnPart>;
    return *parts;
}

// One axis of what a gradient part `declared` pixels long shows of itself drawn `drawn` pixels
// long, by its resize type: its pixels, and where they lie in the part (fractions of it).
// Stretched, the whole part at no more pixels than drawn; tiled, its first pixels; centred, its
// middle ones. A part never costs more pixels than it is drawn at, whatever it declares.
struct FillAxis
{
    int32_t pixels;
    float offset;
    float extent;
};

FillAxis Axis(int32_t declared, int32_t drawn, int32_t resizeType)
{
    const int32_t pixels = std::min(declared, drawn);
    const float shown = float(double(pixels) / declared);
    switch (resizeType)
    {
    case kResizeTile:
        return {pixels, 0, shown};
    case kResizeCenter:
        return {pixels, float((double(declared) - pixels) * 0.5 / declared), shown};
    default:
        return {pixels, 0, 1};
    }
}

// An image parts draw without: logged and listed once per image, with why.
void ReportUnreadImage(const StringW& name, const std::string& why)
{
    static std::set<std::u16string> reported;
    StringW key = LBitmap::GetCacheKey(name);
    if (!reported.insert(std::u16string(key.GetString())).second)
        return;
    UnreadImages().push_back({name, why});
    DebugOutput::Stream() << "Skin image not read: " << name.ToNarrow().GetString() << ": " << why << std::endl;
}

// A region of a skin image, loaded; null, reported, when the image cannot be read.
RCPtr<LBitmap> LoadRegion(const ImageRegion& region)
{
    std::string why;
    RCPtr<LBitmap> image = LBitmap::FindOrLoad(region.mFileName, &why);
    if (!image)
    {
        ReportUnreadImage(region.mFileName, why);
        return nullptr;
    }
    return image->GetSubBitmap(region.mRect.x, region.mRect.y, region.mRect.width, region.mRect.height);
}

ColorRGBA Modulated(const LColorizer& colorizer, float alphaModifier)
{
    ColorRGBA color = colorizer.GetColor();
    color.alpha *= alphaModifier;
    return color;
}
}

const std::vector<LVisualPart::UnreadImage>& LVisualPart::GetUnreadImages()
{
    return UnreadImages();
}

LVisualPart::LVisualPart(const StringW& name, const RCPtr<LBitmap>& bitmap, int32_t resizeType,
                         const RCPtr<LColorizer>& colorizer, const PointT<int32_t>& size, float alphaModifier,
                         const RCPtr<LBitmap>& mask)
    : mName(name), mBitmap(bitmap), mSize(size), mResizeType(resizeType), mColorizer(colorizer),
      mAlphaMod(alphaModifier), mMask(mask)
{
    if (mBitmap)
        mSize = {mBitmap->GetRect().width, mBitmap->GetRect().height};
    if (!mColorizer)
        return;
    if (mBitmap || mMask)
        mBitmap = LBitmap::ApplyColorizer(mColorizer, mAlphaMod, mSize, mBitmap, mMask);
    // A gradient without image or mask is filled when it is drawn, at the size it is drawn
    // (Fill): a description may declare any size, and a bitmap of that size would cost what it
    // declares. One of no size stays a colour part, painted in its first colour.
    else
        mFilled = mColorizer->GetType() != LColorizer::Solid && mSize.x > 0 && mSize.y > 0;
}

LVisualPart::~LVisualPart() = default;

RCPtr<LVisualPart> LVisualPart::CreateFromDescriptor(const RCPtr<LVisualPartDescriptor>& descriptor)
{
    if (!descriptor)
        return nullptr;
    const ImageRegion& image = descriptor->mImage;
    if (image.HasImage() && !descriptor->mImageBitmap)
        descriptor->mImageBitmap = LoadRegion(image);
    RCPtr<LBitmap> mask = descriptor->mMask.HasImage() ? LoadRegion(descriptor->mMask) : nullptr;
    RCPtr<LVisualPart> part;
    if (!image.HasImage() || descriptor->mImageBitmap)
    {
        try
        {
            part = new LVisualPart(descriptor->mName, descriptor->mImageBitmap, descriptor->mResizeType,
                                   descriptor->mColorizer, descriptor->mSize, descriptor->mAlphaMod, mask);
        }
        catch (const LBitmap::TooManyPixels& refused)
        {
            // The tinted copy of the image (or mask) is refused as the image would be.
            ReportUnreadImage(image.HasImage() ? image.mFileName : descriptor->mMask.mFileName, refused.what());
        }
    }
    if (!part)
    {
        // Neither tinted nor masked: there is nothing to show.
        part = new LVisualPart(descriptor->mName, nullptr, descriptor->mResizeType, nullptr, descriptor->mSize,
                               descriptor->mAlphaMod, nullptr);
        part->mImageMissing = true;
    }
    part->mDescriptor = descriptor;
    return part;
}

const std::vector<LVisualPart::UndrawnPart>& LVisualPart::GetUndrawnParts()
{
    return UndrawnParts();
}

const RCPtr<LBitmap>& LVisualPart::GetDrawnBitmap(const PointT<int32_t>& size)
{
    if (!mFilled || size.x <= 0 || size.y <= 0)
        return mBitmap;
    if (mFill && mFillSize == size)
        return mFill;
    mFill = nullptr;
    PointT<int32_t> pixels;
    RectT<float> area{0, 0, 1, 1};
    if (mResizeType == kResizeAspectFit)
    {
        // Scaled down as a whole, both axes alike.
        const double scale = std::min({1.0, double(size.x) / mSize.x, double(size.y) / mSize.y});
        pixels = {std::max<int32_t>(1, RoundToPixel(mSize.x * scale)),
                  std::max<int32_t>(1, RoundToPixel(mSize.y * scale))};
    }
    else
    {
        const FillAxis x = Axis(mSize.x, size.x, mResizeType), y = Axis(mSize.y, size.y, mResizeType);
        pixels = {x.pixels, y.pixels};
        area = {x.offset, y.offset, x.extent, y.extent};
    }
    mFill = LBitmap::CreateGradientFilledBitmap(mColorizer, mAlphaMod, pixels, area);
    mFillSize = size;
    return mFill;
}

int32_t LVisualPart::Draw(LRenderer& renderer, const PointT<float>& size)
{
    int32_t width = RoundToPixel(size.x), height = RoundToPixel(size.y);
    if (mBitmap || mFilled)
    {
        if (width <= 0 || height <= 0)
            return 0;
        // Memory running out here leaves the part out of the picture, said once, rather than
        // a picture that looks whole.
        try
        {
            renderer.DrawBitmap(GetDrawnBitmap({width, height}), {0, 0, width, height}, mResizeType);
        }
        catch (const std::bad_alloc&)
        {
            static std::set<std::u16string> reported;
            if (reported.insert(std::u16string(mName.GetString())).second)
            {
                UndrawnParts().push_back({mName, "out of memory"});
                DebugOutput::Stream() << "Skin part not drawn: " << mName.ToNarrow().GetString() << ": out of memory"
                                      << std::endl;
            }
        }
        return 0;
    }
    if (mImageMissing)
        return 0;
    if (!mColorizer)
        VX_THROW_RUNTIME_ERROR();
    ColorRGBA color = Modulated(*mColorizer, mAlphaMod);
    if (!(color.alpha > 0))
        return 0;
    RectT<int32_t> rect{0, 0, width, height};
    if (mResizeType == kResizeCenter)
        rect = {(width - mSize.x) / 2, (height - mSize.y) / 2, mSize.x, mSize.y};
    renderer.FillRect(rect, color, true);
    return 0;
}

uint32_t LVisualPart::GetColorAtPoint(const PointT<int32_t>& point) const
{
    if (point.x < 0 || point.x >= mSize.x || point.y < 0 || point.y >= mSize.y || mImageMissing)
        return kNoColor;
    if (mBitmap)
        return mBitmap->GetColorAtPoint(point.x, point.y).ToARGB();
    if (!mColorizer)
        VX_THROW_RUNTIME_ERROR();
    if (mFilled)
    {
        // The colour the pixel's centre has in the part at its own size.
        ColorRGBA color =
            mColorizer->GetColorAt((float(point.x) + 0.5f) / float(mSize.x), (float(point.y) + 0.5f) / float(mSize.y));
        color.alpha *= mAlphaMod;
        return color.ToARGB();
    }
    // A gradient of no size is painted in its first colour.
    return Modulated(*mColorizer, mAlphaMod).ToARGB();
}

uint32_t LVisualPart::GetColorAtPoint(const PointT<float>& point, const PointT<float>& size) const
{
    float w = std::clamp(float(mSize.x), -kFloatPixelLimit, kFloatPixelLimit);
    float h = std::clamp(float(mSize.y), -kFloatPixelLimit, kFloatPixelLimit);
    float x = point.x, y = point.y, width = size.x, height = size.y;
    auto natural = [this](double sourceX, double sourceY) {
        return GetColorAtPoint(PointT<int32_t>{RoundToPixel(sourceX), RoundToPixel(sourceY)});
    };
    if (std::fabs(width - w) < kSizeTolerance && std::fabs(height - h) < kSizeTolerance)
        return natural(x, y);
    if (x < 0 || x >= width || y < 0 || y >= height)
        return kNoColor;
    float t = w / width, u = h / height;
    switch (mResizeType)
    {
    case kResizeTile:
    {
        int32_t tileWidth = int32_t(w + 0.5f), tileHeight = int32_t(h + 0.5f);
        if (tileWidth <= 0 || tileHeight <= 0)
            return kNoColor;
        return natural(int32_t(x + 0.5f) % tileWidth, int32_t(y + 0.5f) % tileHeight);
    }
    case kResizeCenter:
        return natural(x - (width - w) * 0.5f, y - (height - h) * 0.5f);
    case kResizeAspectFit:
        if (h * width != w * height)
        {
            float k = std::max(t, u);
            float offsetX = t > u ? 0 : (width * k - w) * 0.5f;
            float offsetY = t > u ? (height * k - h) * 0.5f : 0;
            if (k <= 1)
                return natural(int32_t(k * x - offsetX), int32_t(k * y - offsetY));
            return FindColorInBlock(point, k, k, offsetX, offsetY);
        }
        [[fallthrough]];
    case kResizeStretch:
        if (width >= w && height >= h)
            return natural(int32_t(t * x), int32_t(u * y));
        return FindColorInBlock(point, t, u, 0, 0);
    default:
        VX_THROW_RUNTIME_ERROR();
    }
}

uint32_t LVisualPart::FindColorInBlock(const PointT<float>& point, float scaleX, float scaleY, float offsetX,
                                       float offsetY) const
{
    int32_t left = FloorWithTolerance(scaleX * point.x - offsetX);
    int32_t top = FloorWithTolerance(scaleY * point.y - offsetY);
    // The block within the part: what lies beyond it has no colour to find.
    int64_t columns = std::min<int64_t>(FloorWithTolerance(std::max(1.0f, scaleX)), int64_t(mSize.x) - left);
    int64_t rows = std::min<int64_t>(FloorWithTolerance(std::max(1.0f, scaleY)), int64_t(mSize.y) - top);
    if ((!mBitmap && !mFilled) || columns <= 0 || rows <= 0)
        return GetColorAtPoint(PointT<int32_t>{left, top}); // one colour all over, or outside
    // A block of many pixels (a large image drawn small) is sampled on an even grid of at most
    // kBlockSamples columns and rows, so that a hit test costs the same at any scale.
    int64_t columnSamples = std::min<int64_t>(columns, kBlockSamples);
    int64_t rowSamples = std::min<int64_t>(rows, kBlockSamples);
    uint32_t color = kNoColor;
    for (int64_t column = 0; column < columnSamples; ++column)
        for (int64_t row = 0; row < rowSamples; ++row)
        {
            color = GetColorAtPoint(PointT<int32_t>{int32_t(left + column * columns / columnSamples),
                                                    int32_t(top + row * rows / rowSamples)});
            if (color >> 24)
                return color;
        }
    return color;
}

HRESULT LVisualPart::ReleaseInternalReferences()
{
    if (GetInternalRefCount() < 1)
        return 1;
    if (mDescriptor && mDescriptor->mVisualPart.Get() == this)
        mDescriptor->ReleaseCache();
    return 0;
}
}
