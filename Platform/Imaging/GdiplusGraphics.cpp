/*
 * Draws on a bitmap's surface through one Cairo context that lives as long as the graphics. The
 * world transform and the quality modes are kept in members and reach Cairo only inside a drawing
 * call: Begin saves the context and applies them, the call builds a path and paints it, and End
 * restores. The clip is the exception, kept in the context itself between calls, in device pixels.
 * Drawing reaches the bitmap's own pixels through Flush, which the destructor also runs. Failures
 * pass through Record, which keeps the latest until it is read.
 */
#include "Platform/Imaging/GdiplusGraphics.h"

#include "Platform/Imaging/CairoSupport.h"
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/GdiplusPath.h"

#include <algorithm>
#include <cmath>

namespace Gdiplus
{
namespace
{
constexpr REAL kFarAway = 4194304; // 2^22
}

CachedBitmap::CachedBitmap(Bitmap* bitmap, Graphics* graphics)
{
    // The graphics is only checked for null; the copy depends on the bitmap alone.
    if (!bitmap || !graphics || bitmap->GetPixelFormat() == 0)
    {
        mStatus = InvalidParameter;
        return;
    }
    mPixels = Platform::Imaging::CopySurfaceRegion(bitmap->DrawingSurface(), 0, 0, INT(bitmap->GetWidth()),
                                                   INT(bitmap->GetHeight()));
    if (!mPixels)
        mStatus = OutOfMemory;
}

CachedBitmap::~CachedBitmap()
{
    if (mPixels)
        cairo_surface_destroy(mPixels);
}

Graphics::Graphics(Bitmap* image) : mImage(image)
{
    cairo_surface_t* surface = image ? image->DrawingSurface() : nullptr;
    if (!surface)
    {
        mLastStatus = InvalidParameter;
        return;
    }
    mCairo = cairo_create(surface);
    // Counts the graphics that hold a context on this bitmap. It rises only when a context was
    // asked for, and the destructor lowers it under the same condition, so the two stay balanced.
    ++mImage->mDrawingGraphics;
}

Graphics::~Graphics()
{
    if (!mCairo)
        return;
    // Must come before the context is released, since Flush asks the context for its target.
    Flush();
    --mImage->mDrawingGraphics;
    cairo_destroy(mCairo);
}

Status Graphics::GetLastStatus() const
{
    Status last = mLastStatus;
    // Reading clears the status, so a second call in a row answers Ok; the member is mutable for
    // this.
    mLastStatus = Ok;
    return last;
}

Status Graphics::Record(Status status) const
{
    // A success does not wipe out an earlier failure, which stays until GetLastStatus takes it.
    if (status != Ok)
        mLastStatus = status;
    return status;
}

// The context holds a reference to its target, so a surface the bitmap has dropped stays alive and
// its address cannot be reused by a newer one. Comparing the pointers is therefore enough to tell
// whether the drawing still belongs to the bitmap.
void Graphics::Flush(FlushIntention)
{
    // The bitmap may have dropped the copy this graphics draws into when its pixels were
    // written directly meanwhile; that copy has nothing to give back then.
    if (mCairo && cairo_get_target(mCairo) == mImage->mSurface)
        mImage->StoreDrawing();
}

bool Graphics::NearestNeighbour() const
{
    // Every other mode, the default included, is drawn with the bilinear filter.
    return mInterpolation == InterpolationModeNearestNeighbor;
}

void Graphics::Begin(bool shape, const Brush* brush)
{
    // Every Begin needs its End on the same path through the code, or the state leaks into later
    // calls and the clip's assumption of an identity matrix fails.
    cairo_save(mCairo);
    REAL e[6];
    mWorld.GetElements(e);
    cairo_matrix_t world;
    // Cairo takes the elements in the same order as GetElements gives them: xx, yx, xy, yy, x0,
    // y0.
    cairo_matrix_init(&world, e[0], e[1], e[2], e[3], e[4], e[5]);
    cairo_set_matrix(mCairo, &world);
    // A brush's pattern follows the world (Cairo fixes it to the user space of this moment),
    // not the pixel centres.
    if (brush)
        brush->SetSource(mCairo, NearestNeighbour());
    bool centresOnWholeCoordinates = mPixelOffset == PixelOffsetModeDefault ||
                                     mPixelOffset == PixelOffsetModeHighSpeed || mPixelOffset == PixelOffsetModeNone;
    if (shape && centresOnWholeCoordinates)
    {
        // Cairo has pixel centres at halves, so shapes move by half a pixel, added to the device
        // offset and thus unaffected by any scale. A one-unit horizontal line at y = 2 is then
        // centred on 2.5 and covers 2.0 to 3.0, exactly row 2; unshifted it would straddle rows 1
        // and 2.
        world.x0 += 0.5;
        world.y0 += 0.5;
        cairo_set_matrix(mCairo, &world);
    }
    bool smooth = mSmoothing == SmoothingModeAntiAlias || mSmoothing == SmoothingModeHighQuality;
    // The default smoothing mode draws hard edges; StrokeWith reads this setting back to decide on
    // its minimum width.
    cairo_set_antialias(mCairo, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(mCairo, mCompositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void Graphics::End()
{
    // The current path is not part of what cairo_restore brings back, so it is dropped here. Text,
    // for one, leaves a current point behind that would otherwise reach the next call.
    cairo_new_path(mCairo);
    cairo_restore(mCairo);
}

Status Graphics::Clear(const Color& color)
{
    if (!mCairo)
        return Record(InvalidParameter);
    cairo_save(mCairo);
    // Source replaces the pixels, alpha included, where the usual operator would blend a
    // translucent colour over them.
    cairo_set_operator(mCairo, CAIRO_OPERATOR_SOURCE);
    Platform::Imaging::SetSourceColor(mCairo, color);
    cairo_paint(mCairo);
    cairo_restore(mCairo);
    return Ok;
}

Status Graphics::SetClip(const RectF& rect, CombineMode combineMode)
{
    if (!mCairo || (combineMode != CombineModeReplace && combineMode != CombineModeIntersect))
        return Record(InvalidParameter);
    // Without the reset, cairo_clip below narrows the clip already set, which is just what
    // intersecting asks for. No save and restore surround this function, as restoring would undo
    // the new clip.
    if (combineMode == CombineModeReplace)
        cairo_reset_clip(mCairo);
    // The rectangle in device pixels now; the clip stays there when the world moves later.
    PointF corners[2] = {{rect.X, rect.Y},
                         {rect.X + std::max<REAL>(rect.Width, 0), rect.Y + std::max<REAL>(rect.Height, 0)}};
    // Two opposite corners are enough because the world of a graphics only changes by translations
    // and resets, so the rectangle stays upright. Negative sizes were raised to 0 above and give
    // an empty clip.
    mWorld.TransformPoints(corners, 2);
    // Cairo's coordinates are fixed point of 24 integer bits: far edges are as good as the
    // edge of any bitmap there can be.
    for (PointF& corner : corners)
    {
        corner.X = std::clamp<REAL>(corner.X, -kFarAway, kFarAway);
        corner.Y = std::clamp<REAL>(corner.Y, -kFarAway, kFarAway);
    }
    cairo_set_antialias(mCairo, CAIRO_ANTIALIAS_NONE);
    // Outside Begin and End the context's matrix is the identity, so these numbers are taken as
    // device pixels.
    cairo_rectangle(mCairo, std::min(corners[0].X, corners[1].X), std::min(corners[0].Y, corners[1].Y),
                    std::abs(corners[1].X - corners[0].X), std::abs(corners[1].Y - corners[0].Y));
    cairo_clip(mCairo);
    return Ok;
}

Status Graphics::ResetClip()
{
    if (!mCairo)
        return Record(InvalidParameter);
    cairo_reset_clip(mCairo);
    return Ok;
}

Status Graphics::ResetTransform()
{
    return mWorld.Reset();
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    return Record(mWorld.Translate(dx, dy, order));
}

Status Graphics::GetTransform(Matrix* matrix) const
{
    if (!matrix)
        return Record(InvalidParameter);
    *matrix = mWorld;
    return Ok;
}

// The mode setters only store their value. It is read when the next drawing call sets up Cairo, so
// nothing already drawn changes.
Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    mSmoothing = mode;
    return Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    mInterpolation = mode;
    return Ok;
}

Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode)
{
    mPixelOffset = mode;
    return Ok;
}

Status Graphics::SetCompositingMode(CompositingMode mode)
{
    mCompositing = mode;
    return Ok;
}

REAL Graphics::GetDpiX() const
{
    // 96 stands in when the graphics was made without a bitmap.
    return mImage ? mImage->GetHorizontalResolution() : 96;
}

REAL Graphics::GetDpiY() const
{
    return mImage ? mImage->GetVerticalResolution() : 96;
}

void Graphics::StrokeWith(const Pen& pen)
{
    Platform::Imaging::SetSourceColor(mCairo, pen.GetColor());
    bool smooth = cairo_get_antialias(mCairo) != CAIRO_ANTIALIAS_NONE;
    // The width is in world units and the context's matrix applies to it. Without smoothing, a
    // width of 0.2 becomes 1, as a thinner line could pass between pixel centres and vanish in
    // places; with smoothing it stays 0.2 and comes out faint.
    cairo_set_line_width(mCairo, smooth ? pen.GetWidth() : std::max<REAL>(pen.GetWidth(), 1));
    cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(mCairo);
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    if (!mCairo || !pen)
        return Record(InvalidParameter);
    Begin(true);
    cairo_move_to(mCairo, x1, y1);
    cairo_line_to(mCairo, x2, y2);
    StrokeWith(*pen);
    End();
    return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height)
{
    if (!mCairo || !pen)
        return Record(InvalidParameter);
    Begin(true);
    cairo_rectangle(mCairo, x, y, width, height);
    StrokeWith(*pen);
    End();
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height)
{
    return FillRectangle(brush, RectF{REAL(x), REAL(y), REAL(width), REAL(height)});
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& rect)
{
    if (!mCairo || !brush)
        return Record(InvalidParameter);
    // Nothing to fill counts as success. Cairo itself would take a negative width and fill to the
    // left of x.
    if (rect.Width <= 0 || rect.Height <= 0)
        return Ok;
    Begin(true, brush);
    cairo_rectangle(mCairo, rect.X, rect.Y, rect.Width, rect.Height);
    cairo_fill(mCairo);
    End();
    return Ok;
}

void Graphics::AddPath(const GraphicsPath& path)
{
    for (const GraphicsPath::Figure& figure : path.GetFigures())
    {
        if (figure.Points.empty())
            continue;
        // Moving starts a separate subpath, so figures are not linked by a line.
        cairo_move_to(mCairo, figure.Points[0].X, figure.Points[0].Y);
        for (size_t i = 1; i < figure.Points.size(); ++i)
            cairo_line_to(mCairo, figure.Points[i].X, figure.Points[i].Y);
        // Closing gives the last corner a mitre join; a line merely drawn back to the start would
        // end in two flat ends.
        if (figure.Closed)
            cairo_close_path(mCairo);
    }
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    if (!mCairo || !pen || !path)
        return Record(InvalidParameter);
    Begin(true);
    AddPath(*path);
    StrokeWith(*pen);
    End();
    return Ok;
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path)
{
    if (!mCairo || !brush || !path)
        return Record(InvalidParameter);
    Begin(true, brush);
    AddPath(*path);
    // With two nested polygons running the same way round, even-odd leaves the inner one as a
    // hole, while winding fills it. Open figures are filled as though closed. End puts the
    // previous rule back.
    cairo_set_fill_rule(mCairo,
                        path->GetFillMode() == FillModeAlternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(mCairo);
    End();
    return Ok;
}

Status Graphics::DrawImage(Bitmap* image, const RectF& destination, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                           Unit srcUnit)
{
    // A bitmap cannot be drawn onto itself; source and target would be the same surface.
    if (!mCairo || !image || image == mImage || srcUnit != UnitPixel)
        return Record(InvalidParameter);
    if (destination.Width <= 0 || destination.Height <= 0 || srcwidth <= 0 || srcheight <= 0)
        return Ok;
    cairo_surface_t* pixels = image->DrawingSurface();
    // A bitmap with pixels that has no surface is one whose premultiplied copy could not be
    // made.
    if (!pixels)
        return Record(image->mConstruction == Ok ? OutOfMemory : InvalidParameter);
    // The part alone, so that scaling never reaches the pixels beside it.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(pixels, srcx, srcy, srcwidth, srcheight);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    // Smoothing at the border repeats the part's edge pixels instead of blending with
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, NearestNeighbour() ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_matrix_t toSource;
    // A pattern matrix leads from user space to the source, the reverse of the drawing direction,
    // and the translation added last applies first. With a 100 x 50 part drawn into (10, 20, 200,
    // 100), the point (110, 70) becomes (100, 50), then (50, 25), the middle of the part.
    cairo_matrix_init_scale(&toSource, srcwidth / destination.Width, srcheight / destination.Height);
    cairo_matrix_translate(&toSource, -destination.X, -destination.Y);
    cairo_pattern_set_matrix(pattern, &toSource);
    Begin(false);
    // Set after Begin, so that the pattern is fixed to the same world transform as the rectangle.
    cairo_set_source(mCairo, pattern);
    cairo_rectangle(mCairo, destination.X, destination.Y, destination.Width, destination.Height);
    cairo_fill(mCairo);
    End();
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
    return Ok;
}

Status Graphics::DrawImage(Bitmap* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit)
{
    // Equal source and destination sizes make the scale 1.
    return DrawImage(image, RectF{REAL(x), REAL(y), REAL(srcwidth), REAL(srcheight)}, REAL(srcx), REAL(srcy),
                     REAL(srcwidth), REAL(srcheight), srcUnit);
}

Status Graphics::DrawCachedBitmap(CachedBitmap* cachedBitmap, INT x, INT y)
{
    if (!mCairo || !cachedBitmap || !cachedBitmap->mPixels)
        return Record(InvalidParameter);
    REAL e[6];
    mWorld.GetElements(e);
    cairo_save(mCairo);
    // Begin is bypassed: the matrix stays the identity and only dx and dy of the world, e[4] and
    // e[5], are added by hand. With x = 5 and dx = 10 the picture starts at device column 15. The
    // clip, being in device pixels, still holds.
    cairo_identity_matrix(mCairo);
    cairo_set_operator(mCairo, mCompositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(mCairo, cachedBitmap->mPixels, x + e[4], y + e[5]);
    // With a fractional translation this picks whole source pixels rather than mixing neighbours.
    cairo_pattern_set_filter(cairo_get_source(mCairo), CAIRO_FILTER_NEAREST);
    cairo_rectangle(mCairo, x + e[4], y + e[5], cairo_image_surface_get_width(cachedBitmap->mPixels),
                    cairo_image_surface_get_height(cachedBitmap->mPixels));
    cairo_fill(mCairo);
    cairo_restore(mCairo);
    return Ok;
}
}
