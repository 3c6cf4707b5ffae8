#pragma once
// GDI+'s graphics over a bitmap, drawn with Cairo: a world transform, a rectangular clip, pens,
// brushes and paths, images scaled from a source rectangle, cached bitmaps, and the quality
// modes that decide how pixels are hit.
//
// Pixels are hit as GDI+ hits them in its high-speed modes: without anti-aliasing (unless the
// smoothing mode asks for it) a pixel belongs to a shape when its centre lies inside, centres
// lying on an edge belonging to the shape on its left and top edges only. With the pixel
// offset modes none, high speed and default, pixel centres lie at whole coordinates: a
// rectangle (x, y, w, h) fills w × h pixels from (x, y), its outline with a one-unit pen covers
// (w + 1) × (h + 1), and a one-unit line between whole coordinates covers one row (or column)
// of pixels from its start up to, not including, its end. Images are placed by their pixel
// edges: an image drawn 1:1 at whole coordinates lands pixel for pixel. The clip is a
// rectangle in world coordinates at the time it was set.
//
// Every call answers a status; the last failure stays until GetLastStatus reads it. A graphics
// is used by one thread at a time and must be deleted before its bitmap.
#include "Platform/Imaging/GdiplusDrawingObjects.h"

struct _cairo;
struct _cairo_surface;

namespace Gdiplus
{
class Bitmap;
class Font;
class GraphicsPath;
class Region;
class StringFormat;
enum TextRenderingHint : int;

// A bitmap's picture prepared for fast drawing at one place: a copy of its pixels when made.
class CachedBitmap
{
public:
    CachedBitmap(Bitmap* bitmap, Graphics* graphics);
    ~CachedBitmap();
    CachedBitmap(const CachedBitmap&) = delete;
    CachedBitmap& operator=(const CachedBitmap&) = delete;
    Status GetLastStatus() const { return mStatus; }

private:
    friend class Graphics;
    _cairo_surface* mPixels = nullptr; // owned; null when it could not be made
    Status mStatus = Ok;
};

class Graphics
{
public:
    // Draws into the bitmap, which must outlive the graphics. A bitmap without pixels gives a
    // graphics whose calls fail with InvalidParameter.
    explicit Graphics(Bitmap* image);
    static Graphics* FromImage(Bitmap* image) { return new Graphics(image); }
    // Flushes what was drawn into the bitmap.
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status GetLastStatus() const;

    // Makes the bitmap's pixels show everything drawn so far (a straight bitmap gets them back
    // from the drawing copy).
    void Flush(FlushIntention intention = FlushIntentionFlush);
    // Every pixel inside the clip replaced by the colour.
    Status Clear(const Color& color);

    Status SetClip(const RectF& rect, CombineMode combineMode = CombineModeReplace);
    Status ResetClip();
    Status ResetTransform();
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status GetTransform(Matrix* matrix) const;

    Status SetSmoothingMode(SmoothingMode mode);
    Status SetInterpolationMode(InterpolationMode mode);
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    Status SetCompositingMode(CompositingMode mode);
    SmoothingMode GetSmoothingMode() const { return mSmoothing; }
    InterpolationMode GetInterpolationMode() const { return mInterpolation; }
    PixelOffsetMode GetPixelOffsetMode() const { return mPixelOffset; }
    CompositingMode GetCompositingMode() const { return mCompositing; }
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const { return mTextHint; }
    // The bitmap's resolution.
    REAL GetDpiX() const;
    REAL GetDpiY() const;

    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    // The part (srcx, srcy, srcwidth, srcheight) of the image, scaled into `destination`;
    // source pixels outside the part are never sampled. Units are pixels. OutOfMemory when the
    // image's pixels could not be made ready for drawing.
    Status DrawImage(Bitmap* image, const RectF& destination, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                     Unit srcUnit);
    // The part 1:1 at (x, y).
    Status DrawImage(Bitmap* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit);
    // The cached picture 1:1 at (x, y); only the translation of the world transform applies.
    Status DrawCachedBitmap(CachedBitmap* cachedBitmap, INT x, INT y);

    // Text (see GdiplusText.h); a length of -1 means up to the terminating null. One region per
    // measurable range of the format, in world units.
    Status MeasureCharacterRanges(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                                  const StringFormat* format, INT regionCount, Region* regions) const;
    Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                      const Brush* brush);

private:
    // Keeps a failure as the last status; answers `status`.
    Status Record(Status status) const;
    // Saves Cairo's state and sets it up for one drawing call: world transform, the brush as
    // the source, anti-aliasing and operator. `shape` for pens and filled shapes, whose pixel
    // centres follow the pixel offset mode; images are placed by their pixel edges.
    void Begin(bool shape, const Brush* brush = nullptr);
    void End();
    void AddPath(const GraphicsPath& path);
    void StrokeWith(const Pen& pen);
    bool NearestNeighbour() const;

    Bitmap* mImage = nullptr;
    _cairo* mCairo = nullptr; // null when the bitmap has no pixels
    Matrix mWorld;
    SmoothingMode mSmoothing = SmoothingModeDefault;
    InterpolationMode mInterpolation = InterpolationModeDefault;
    PixelOffsetMode mPixelOffset = PixelOffsetModeDefault;
    CompositingMode mCompositing = CompositingModeSourceOver;
    TextRenderingHint mTextHint{};
    mutable Status mLastStatus = Ok;
};
}
