/*
 * Images come in by name through a process-wide cache, or are built over memory as filled bitmaps
 * or copies. A root owns the GDI+ bitmap; a sub-bitmap carries only a rectangle in root
 * coordinates and a counted reference to its root, where its reads are sent. Decoded images and
 * writeable copies add their pixel counts to one shared total, which is consulted before they are
 * made and lowered by the destructor. A cache entry goes with an internal reference on its bitmap,
 * so adding or removing an entry has to change both.
 */
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include "Platform/Imaging/GdiplusBitmap.h"
#include "ZIZizuzorir/Utilities/Graphics/BitmapLock.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "ZIZizuzorir/Utilities/Storage/ResourceLoader.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace VX
{
namespace
{
// Cache key to bitmap; each entry is an internal reference of its bitmap.
std::map<StringW, RCPtr<LBitmap>>& Cache()
{
    static std::map<StringW, RCPtr<LBitmap>> cache;
    return cache;
}

// Unsigned, so the subtractions from kMaxHeldPixels give the room left only while the total stays
// within that limit.
uint64_t& HeldPixels()
{
    static uint64_t held = 0;
    return held;
}
}

uint64_t LBitmap::GetHeldPixels()
{
    return HeldPixels();
}

LBitmap::LBitmap() = default;

// A failure does not throw: it returns with mGdiplusBitmap null, which FindOrLoad tests, and with
// mHeldPixels still 0, so the destructor takes nothing off the total.
LBitmap::LBitmap(const StringW& name, const StringW& cacheKey, std::string& why) : mImageName(name), mCacheKey(cacheKey)
{
    std::vector<uint8_t> bytes;
    if (FAILED(LoadFileOrResource(name, u"GDIPLUS", kMaxImageFileBytes, bytes, &why)))
        return;
    // Refused by its header, before a pixel of it is decoded.
    bool overHeld = false;
    std::unique_ptr<Gdiplus::Bitmap> decoded =
        Gdiplus::Bitmap::FromMemory(bytes.data(), bytes.size(), kMaxHeldPixels - HeldPixels(), &overHeld);
    // Reading one pixel tests that the decoded image really yields pixels; the colour is not used.
    Gdiplus::Color first;
    if (!decoded || decoded->GetPixel(0, 0, &first) != Gdiplus::Ok)
    {
        why = overHeld ? kImagesTooLarge : "it is no image this program can decode";
        return;
    }
    mRect = {0, 0, static_cast<int32_t>(decoded->GetWidth()), static_cast<int32_t>(decoded->GetHeight())};
    mGdiplusBitmap = std::move(decoded);
    // Widened before multiplying, since 65536 by 65536 would already overflow 32 bits. The amount
    // is kept per bitmap so that the destructor gives back exactly what was added.
    mHeldPixels = uint64_t(mRect.width) * uint64_t(mRect.height);
    HeldPixels() += mHeldPixels;
}

LBitmap::~LBitmap()
{
    HeldPixels() -= mHeldPixels;
}

StringW LBitmap::GetCacheKey(const StringW& name)
{
    if (name.StartsWith(StringW(u"::")))
        return name.ToUpper();
    // A file has one canonical path however it is spelled; Linux names are case-sensitive, so
    // the case stays. A file that does not exist keeps its name: it will not decode anyway.
    StringW canonical = File::GetLongPath(name);
    return canonical.IsEmpty() ? name : canonical;
}

RCPtr<LBitmap> LBitmap::FindOrLoad(const StringW& name, std::string* why)
{
    StringW key = GetCacheKey(name);
    auto found = Cache().find(key);
    // A hit leaves `why` untouched, so callers should look at it only after a null result.
    if (found != Cache().end())
        return found->second;
    std::string failure;
    RCPtr<LBitmap> bitmap(new LBitmap(name, key, failure));
    Gdiplus::Bitmap* pixels = bitmap->mGdiplusBitmap.get();
    if (!pixels || pixels->GetWidth() != UINT(bitmap->mRect.width) || pixels->GetHeight() != UINT(bitmap->mRect.height))
    {
        if (why)
            *why = failure.empty() ? "it is no image this program can decode" : failure;
        return nullptr;
    }
    // Only a usable bitmap gets this far; a failed one dies with the local reference. The internal
    // reference added next stands for the map's copy, and ReleaseInternalReferences drops it
    // again.
    Cache().emplace(key, bitmap);
    bitmap->AddInternalReference();
    return bitmap;
}

HRESULT LBitmap::ReleaseInternalReferences()
{
    if (!mImageName.IsEmpty())
    {
        auto found = Cache().find(mCacheKey);
        // The key alone does not prove that the entry is this object, so identity is checked
        // before anything is removed.
        if (found != Cache().end() && found->second.Get() == this)
        {
            // With the name gone a second call skips the lookup, so the internal reference is
            // dropped only once. Sub-bitmaps of this root lose their root image name too.
            mImageName.Empty();
            RCPtr<LBitmap> entry = std::move(found->second);
            Cache().erase(found);
            // The cache's count goes first, so that letting go of its reference is no last
            // outside release.
            DropInternalReference();
            entry = nullptr;
        }
    }
    // The one count allowed is the caller's own. A living sub-bitmap holds its root through
    // mParent, so it makes this E_FAIL.
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

RCPtr<LBitmap> LBitmap::GetSubBitmap(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
    {
        x = y = 0;
        width = mRect.width;
        height = mRect.height;
    }
    // Cut to this region, so that no region reaches outside the pixels.
    int64_t left = std::clamp<int64_t>(x, 0, mRect.width), top = std::clamp<int64_t>(y, 0, mRect.height);
    // The sum is taken in 64 bits so that a large x plus width cannot overflow, and the lower
    // bound `left` keeps the extent from going negative. In a region 100 wide, x = -10 with width
    // 30 gives 0 to 20, and x = 120 with width 10 gives 100 to 100, which is empty.
    int64_t right = std::clamp<int64_t>(int64_t{x} + width, left, mRect.width);
    int64_t bottom = std::clamp<int64_t>(int64_t{y} + height, top, mRect.height);
    // No overlap in one direction empties both, so an empty region is always 0 by 0.
    if (right == left || bottom == top)
        right = left, bottom = top;
    RCPtr<LBitmap> sub(new LBitmap());
    // Offsets add up to root coordinates: cutting at x = 40 from a region that starts at 100 gives
    // 140.
    sub->mRect = {mRect.x + int32_t(left), mRect.y + int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    // The parent is always the root, never another sub-bitmap, so lookups through mParent take one
    // step.
    sub->mParent = mParent ? mParent : RCPtr<LBitmap>(this);
    return sub;
}

RCPtr<LBitmap> LBitmap::CreateInMemory(int32_t width, int32_t height)
{
    RCPtr<LBitmap> bitmap(new LBitmap());
    bitmap->mRect = {0, 0, width, height};
    // The GDI+ bitmap made below draws straight into this buffer without copying it, so the buffer
    // must outlive it. The member order sees to that: mGdiplusBitmap is declared after mBitmapData
    // and therefore destroyed first.
    bitmap->mBitmapData = new LBitmapData(width, height);
    auto* first = reinterpret_cast<BYTE*>(bitmap->mBitmapData->GetPixelAddress(0, 0));
    bitmap->mGdiplusBitmap = std::make_unique<Gdiplus::Bitmap>(width, height, bitmap->mBitmapData->GetStride(),
                                                               Gdiplus::PixelFormat32bppARGB, first);
    if (bitmap->mGdiplusBitmap->GetLastStatus() != Gdiplus::Ok)
        VX_THROW_RUNTIME_ERROR("bitmap over memory refused");
    return bitmap;
}

RCPtr<LBitmap> LBitmap::GetWriteable()
{
    if (mRect.width <= 0 || mRect.height <= 0)
    {
        // An empty region copies into an empty bitmap, without pixels.
        return RCPtr<LBitmap>(new LBitmap());
    }
    const uint64_t pixels = uint64_t(mRect.width) * uint64_t(mRect.height);
    // Checked before locking or allocating, so a refusal has nothing to undo.
    if (pixels > kMaxHeldPixels - HeldPixels())
        throw TooManyPixels();
    BitmapLock source(GetGdiplusBitmap(), mRect, Gdiplus::ImageLockModeRead);
    if (!source.IsLocked())
        VX_THROW_RUNTIME_ERROR();
    RCPtr<LBitmap> copy = CreateInMemory(mRect.width, mRect.height);
    // Copied row by row because source and copy each have their own stride; a pixel takes 4 bytes.
    for (int32_t row = 0; row < mRect.height; ++row)
        std::memcpy(copy->mBitmapData->GetPixelAddress(0, row), source.Row(uint32_t(row)), size_t(mRect.width) * 4);
    // Counted only once the copy is complete: an exception before this point leaves the total as
    // it was.
    copy->mHeldPixels = pixels;
    HeldPixels() += pixels;
    return copy;
}

RCPtr<LBitmap> LBitmap::CreateFilledBitmap(const PointT<int32_t>& size, const ColorRGBA& color)
{
    if (size.x <= 0 || size.y <= 0)
        VX_THROW_RUNTIME_ERROR();
    RCPtr<LBitmap> bitmap = CreateInMemory(size.x, size.y);
    auto packed = static_cast<LONG>(color.ToARGB());
    for (int32_t row = 0; row < size.y; ++row)
        std::fill_n(bitmap->mBitmapData->GetPixelAddress(0, row), size.x, packed);
    return bitmap;
}

RCPtr<LBitmapData> LBitmap::GetBitmapData()
{
    if (mParent)
        return mParent->GetBitmapData();
    // The result holds a reference to this bitmap, so the pixels stay alive as long as they are
    // locked. Bitmaps made in memory also go through a lock here; their mBitmapData is not handed
    // out.
    return RCPtr<LBitmapData>(new LBitmapData(RCPtr<LBitmap>(this), Gdiplus::ImageLockModeRead, nullptr));
}

Gdiplus::Bitmap* LBitmap::GetGdiplusBitmap() const
{
    if (mGdiplusBitmap)
        return mGdiplusBitmap.get();
    return mParent ? mParent->GetGdiplusBitmap() : nullptr;
}

ColorRGBA LBitmap::GetColorAtPoint(int32_t x, int32_t y) const
{
    Gdiplus::Bitmap* pixels = GetGdiplusBitmap();
    Gdiplus::Color color;
    // A point outside the region would read a neighbouring region of the sheet.
    if (!pixels || x < 0 || y < 0 || x >= mRect.width || y >= mRect.height ||
        pixels->GetPixel(x + mRect.x, y + mRect.y, &color) != Gdiplus::Ok)
        return ColorRGBA::FromARGB(0);
    return {color.GetR() / 255.0f, color.GetG() / 255.0f, color.GetB() / 255.0f, color.GetA() / 255.0f};
}

RectT<int32_t> LBitmap::GetRootRect() const
{
    return mParent ? mParent->mRect : mRect;
}

StringW LBitmap::GetRootImageName() const
{
    return mParent ? mParent->mImageName : mImageName;
}

StringW LBitmap::ToString() const
{
    StringW name = GetRootImageName();
    // The fallback is this bitmap's own colorizer, not its root's.
    if (name.IsEmpty() && mColorizer)
        return mColorizer->GetName();
    return name;
}
}
