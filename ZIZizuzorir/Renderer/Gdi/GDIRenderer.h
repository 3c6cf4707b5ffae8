#pragma once
// VX::LGDIRenderer, renderer type 1: draws with GDI+ into each context's front surface (see
// GDIRenderContextInfo.h) and puts the dirty rectangles of a window's context into the window
// at the end of its pass.
//
// Quality favours speed: no anti-aliasing, nearest-neighbour scaling, pixel centres at whole
// coordinates. Polyline shapes and bitmaps prepared at their drawn size are cached: paths per
// polyline and operation until the polyline reports a change or the cache flag is false;
// bitmaps per bitmap, size and resize type, emptied five minutes of the application clock
// after their last use. Fonts become GDI+ fonts through a font cache of its own (see
// FontEntry); text is drawn anti-aliased.
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderContextInfo.h"
#include "ZIZizuzorir/Renderer/PurgableObjectCache.h"
#include "ZIZizuzorir/Renderer/Renderer.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <vector>

namespace Gdiplus
{
class Bitmap;
class CachedBitmap;
class Font;
class FontFamily;
class Graphics;
class GraphicsPath;
}

namespace VX
{
class LGDIRenderer : public LRenderer
{
public:
    // A prepared polyline shape.
    class LGraphicsPath : public virtual LRefCountedObject
    {
    public:
        LGraphicsPath();
        ~LGraphicsPath() override;
        std::unique_ptr<Gdiplus::GraphicsPath> mPath;
    };

    // A bitmap prepared at its drawn size. It holds its source, so that the source's address
    // names no other bitmap while it is cached, and counts its bytes into `total` while it lives.
    class LCachedBitmap : public virtual LRefCountedObject
    {
    public:
        LCachedBitmap(std::unique_ptr<Gdiplus::CachedBitmap> cachedBitmap, const LBitmap& source, size_t bytes,
                      size_t& total);
        ~LCachedBitmap() override;
        std::unique_ptr<Gdiplus::CachedBitmap> mCachedBitmap;
        RCPtr<LBitmap> mSource;
        size_t mBytes;
        size_t& mTotal;
    };

    // The operations of the polyline family, each with a path of its own.
    enum PolylineOperation : int32_t
    {
        kDrawLines = 0,
        kDrawPolyline = 1,
        kDrawPolygon = 2,
        kFillPolygon = 3,
    };

    struct PathKey
    {
        intptr_t mPolyline = 0; // the polyline's handle
        int32_t mOperation = 0;
        friend bool operator==(const PathKey& a, const PathKey& b)
        {
            return a.mPolyline == b.mPolyline && a.mOperation == b.mOperation;
        }
        static uint32_t Hash(const PathKey& key) { return GetBits<8, 4>(key.mPolyline); }
    };

    // What a prepared bitmap depends on. The key names the bitmap by its address only, so
    // that an entry emptied by a purge keeps no bitmap alive; the prepared bitmap holds it.
    struct CashableBitmapDescriptor
    {
        CashableBitmapDescriptor() = default;
        CashableBitmapDescriptor(const RCPtr<LBitmap>& bitmap, int32_t width, int32_t height, int32_t resizeType);

        const LBitmap* mBitmap = nullptr;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        int32_t mResizeType = 0;
        uint32_t mHashBits = 0; // bits 4 to 11 of the address of the bitmap's pixels
        friend bool operator==(const CashableBitmapDescriptor& a, const CashableBitmapDescriptor& b)
        {
            return a.mBitmap == b.mBitmap && a.mWidth == b.mWidth && a.mHeight == b.mHeight &&
                   a.mResizeType == b.mResizeType;
        }
        static uint32_t Hash(const CashableBitmapDescriptor& key) { return key.mHashBits; }
    };

    // A font as GDI+ makes it: one per family name, em size (the font's size times a scale),
    // style and GDI+ unit (2 pixel, 3 point), with its pixel metrics worked out once. A family
    // that is not installed gets neither family nor font, and zero metrics.
    struct FontEntry
    {
        FontEntry();
        FontEntry(FontEntry&&) noexcept;
        FontEntry& operator=(FontEntry&&) noexcept;
        ~FontEntry();

        StringW mFamilyName;
        float mEmSize = 0;
        int32_t mStyle = 0;
        int32_t mUnit = 0;
        std::unique_ptr<Gdiplus::FontFamily> mFontFamily;
        std::unique_ptr<Gdiplus::Font> mGdiFont; // deleted before the family
        int32_t mHeight = 0;                     // line height in pixels
        int32_t mAscent = 0;                     // negative: above the baseline
        int32_t mDescent = 0;
    };
    static constexpr int32_t kUnitPixel = 2;
    static constexpr int32_t kUnitPoint = 3;
    // Key order: em size, style, unit, then the family name by code units.
    static bool KeyBefore(float emSize, int32_t style, int32_t unit, const StringW& family, const FontEntry& entry);
    static bool EntryBefore(const FontEntry& entry, float emSize, int32_t style, int32_t unit, const StringW& family);
    // A measured right edge made a text width: scaled by 96 / dpi unless the screen has 96
    // dots per inch, rounded up (a rounding error of 10^-4 below a whole pixel counts as on
    // it), and 3 pixels added when not 0.
    static float MeasuredWidth(float right, int32_t dpi);

    using PathCache = PurgableObjectCache<LGraphicsPath, PathKey, PathKey, GetSelf<PathKey>, 8, PathKey::Hash>;
    using BitmapCache = PurgableObjectCache<LCachedBitmap, CashableBitmapDescriptor, CashableBitmapDescriptor,
                                            GetSelf<CashableBitmapDescriptor>, 8, CashableBitmapDescriptor::Hash>;

    // Milliseconds of the application clock between bitmap-cache purges: a purge runs at the
    // first RenderFinish more than this after the last one.
    static constexpr uint32_t kPurgeInterval = 300000;
    // The most bytes the prepared bitmaps hold together: the least recently drawn go first
    // to make room, and a picture larger than all of it is drawn without being kept.
    static constexpr size_t kBitmapCacheBytes = size_t(64) << 20;
    // Whether a RenderFinish at `now` purges, the last purge at `lastPurge` (a 32-bit clock
    // that wraps: the unsigned difference counts).
    static bool PurgeDue(uint32_t now, uint32_t lastPurge);
    // Whether a polyline drawn at this scale is drawn through a scaled copy of its path: when
    // either factor is 1.1920929e-6 or more away from 1.
    static bool NeedsScaledCopy(const PointT<float>& scale);
    // Where a region of `source` size is copied to tile `destination` size: columns, then rows
    // in each; empty when three or more copies in either direction make one texture-brush fill
    // the cheaper way.
    static std::vector<PointT<float>> TileCopyPositions(const PointT<float>& source, const PointT<float>& destination);

    LGDIRenderer();

    HRESULT GetFontMetrics(const RCPtr<LFont>& font, int32_t& height, int32_t& ascent, int32_t& descent) override;
    void MeasureText(RectT<float>& bounds, const StringW& text, const RCPtr<LFont>& font) override;
    int32_t GetType() const override { return 1; }
    HRESULT InitRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                  RCPtr<LRenderContextInfo>& context) override;
    // Draws on the context's front surface from now on, remade first when its size changed or
    // the whole viewport is dirty, translated by the context's origin and cut by its clip,
    // however the last pass left them.
    HRESULT RenderStart(const RCPtr<LRenderContextInfo>& context) override;
    HRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context) override;
    void DrawText(const StringW& text, const RCPtr<LFont>& font, const PointT<int32_t>& position,
                  const ColorRGBA& color) override;
    void DrawRect(const RectT<int32_t>& rect, const ColorRGBA& color, float lineWidth) override;
    // Without blending the colour is written into the front surface's pixels as it is, at
    // surface coordinates: the origin and the clip do not apply.
    void FillRect(const RectT<int32_t>& rect, const ColorRGBA& color, bool blend) override;
    void DrawColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool cache) override;
    void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorRGBA& color, float width) override;
    void DrawLines(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                   const PointT<float>& scale, bool cache) override;
    void DrawPolyline(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                      const PointT<float>& scale, bool cache) override;
    void DrawPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                     const PointT<float>& scale, bool cache) override;
    void FillPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                     const PointT<float>& scale, bool cache) override;
    // "Runtime Error" outside a pass; "Invalid Argument" "Invalid ResizeType passed to
    // DrawBitmap." for a resize type other than 0 to 3, unless the bitmap's region already
    // has the destination's size (it is drawn 1:1 then, whatever the type).
    void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int32_t>& destination, int32_t resizeType) override;
    // E_FAIL as well outside a pass.
    HRESULT CopyFromRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int32_t>& destination,
                                  const RectT<int32_t>& sourceRect) override;
    // The front and back surfaces change places: the new front one shows the old picture moved
    // by the offset on transparent pixels, the back one keeps the old picture.
    HRESULT ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int32_t>& offset) override;
    void SetClipRect(const RectT<double>& clip) override;
    void Translate(const PointT<double>& offset) override;

    // The cached entry for the font in the unit at the scale, made when missing; null for a
    // null font. Valid until the next entry is made.
    const FontEntry* GetFontEntry(const RCPtr<LFont>& font, int32_t unit, float scale);

    // For inspection.
    float GetTextScale() const { return mTextScale; }
    const std::vector<FontEntry>& GetFontCache() const { return mFontCache; }
    int32_t GetDpi() const { return mDpi; }
    BitmapCache& GetBitmapCache() { return mBitmapCache; }
    size_t GetBitmapCacheBytes() const { return mBitmapBytes; }
    PathCache& GetPathCache() { return mPathCache; }

protected:
    ~LGDIRenderer() override;

private:
    // The front surface's graphics of the innermost pass; null outside every pass.
    Gdiplus::Graphics* CurrentGraphics() const;
    void DrawPolylineShape(PolylineOperation operation, PolylineT<float>& polyline, const ColorRGBA& color,
                           const PointT<float>& offset, const PointT<float>& scale, bool cache);
    // The bitmap's region drawn into a new picture of the destination's size.
    RCPtr<LCachedBitmap> PrepareBitmap(Gdiplus::Graphics& target, const LBitmap& bitmap, int32_t width, int32_t height,
                                       int32_t resizeType);

    float mTextScale = 1.0f; // 96 / the current graphics' resolution, for text
    RCPtr<LGDIRenderContextInfo> mCurrentContext;
    int32_t mDpi = 96;       // the screen's
    size_t mBitmapBytes = 0; // of the prepared bitmaps; outlives them
    BitmapCache mBitmapCache{256};
    PathCache mPathCache{256};
    uint32_t mLastPurge;                             // application milliseconds
    std::vector<FontEntry> mFontCache;               // in key order
    std::unique_ptr<Gdiplus::Bitmap> mMeasureBitmap; // what text is measured on
};
}
