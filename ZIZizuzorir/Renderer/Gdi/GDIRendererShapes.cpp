// The GDI+ back-end's rectangles, lines and polyline shapes with their path cache.
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/GdiplusGraphics.h"
#include "Platform/Imaging/GdiplusPath.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"

#include <cmath>

namespace VX
{
namespace
{
// Draws rectangles, lines and polyline shapes on the current graphics, and quietly does nothing
// when there is none. The public polyline methods all pass through DrawPolylineShape, which takes
// a path from the cache, rebuilds it after a change, moves the graphics by the offset, draws, and
// moves it back. Stored paths are unscaled; a scale is applied to a copy. The translation of the
// current graphics is shared state, so each method that moves it must undo the move before it
// returns.
Gdiplus::Color ToGdiplus(const ColorRGBA& color)
{
    return Gdiplus::Color(color.ToARGB());
}

// How each operation of the polyline family builds its path.
void AddPoints(Gdiplus::GraphicsPath& path, LGDIRenderer::PolylineOperation operation, const PolylineT<float>& polyline)
{
    uint32_t count = polyline.GetCount();
    std::vector<Gdiplus::PointF> points(count);
    for (uint32_t i = 0; i < count; ++i)
        points[i] = {polyline.GetPoint(i).x, polyline.GetPoint(i).y};
    switch (operation)
    {
    case LGDIRenderer::kDrawLines:
        // Two at a time; an odd last point is left out.
        for (uint32_t i = 0; i + 1 < count; i += 2)
        {
            path.StartFigure();
            path.AddLine(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y);
        }
        break;
    case LGDIRenderer::kDrawPolyline:
        path.AddLines(points.data(), INT(count));
        break;
    // Outline and fill build the same closed path; they differ only in being drawn with the pen or
    // the brush.
    case LGDIRenderer::kDrawPolygon:
    case LGDIRenderer::kFillPolygon:
        path.AddPolygon(points.data(), INT(count));
        break;
    }
}

// Gives each operation its own change flag in the polyline, so that drawing the outline does not
// use up the change the fill has yet to see.
PolylineForm FormOf(LGDIRenderer::PolylineOperation operation)
{
    switch (operation)
    {
    case LGDIRenderer::kDrawLines:
        return PolylineForm::Lines;
    case LGDIRenderer::kDrawPolyline:
        return PolylineForm::Strip;
    case LGDIRenderer::kDrawPolygon:
        return PolylineForm::Outline;
    case LGDIRenderer::kFillPolygon:
        break;
    }
    return PolylineForm::Fill;
}

double LimitedOffset(float value)
{
    return std::clamp(double(value), -kIntegerDoubleLimit, kIntegerDoubleLimit);
}
}

bool LGDIRenderer::NeedsScaledCopy(const PointT<float>& scale)
{
    // About ten float steps at 1.0: a scale of 1.000001 counts as unscaled, 1.00001 does not.
    constexpr float kScaleTolerance = 1.1920929e-6f;
    return std::fabs(scale.x - 1.0f) >= kScaleTolerance || std::fabs(scale.y - 1.0f) >= kScaleTolerance;
}

void LGDIRenderer::DrawRect(const RectT<int32_t>& rect, const ColorRGBA& color, float lineWidth)
{
    if (Gdiplus::Graphics* graphics = CurrentGraphics())
    {
        Gdiplus::Pen pen(ToGdiplus(color), lineWidth, Gdiplus::UnitWorld);
        graphics->DrawRectangle(&pen, rect.x, rect.y, rect.width, rect.height);
    }
}

void LGDIRenderer::FillRect(const RectT<int32_t>& rect, const ColorRGBA& color, bool blend)
{
    Gdiplus::Graphics* graphics = CurrentGraphics();
    if (!graphics)
        return;
    Gdiplus::SolidBrush brush(ToGdiplus(color));
    // Blending goes through the current graphics, so its translation and clip apply.
    if (blend)
    {
        graphics->FillRectangle(&brush, rect.x, rect.y, rect.width, rect.height);
        return;
    }
    // Written as it is, at surface pixels: a graphics of its own, without the current
    // translation and clip, copying instead of blending.
    Gdiplus::Graphics writer(mCurrentContext->mFrontSurface->GetBitmap());
    // Alpha is stored along with the colour: a half-transparent colour replaces the pixels instead
    // of mixing with them.
    writer.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    writer.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighSpeed);
    writer.FillRectangle(&brush, rect.x, rect.y, rect.width, rect.height);
}

void LGDIRenderer::DrawColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool)
{
    if (!CurrentGraphics())
        return;
    Translate(offset);
    const PointT<float>& scale = list.GetScale();
    // From the last entry to the first, so where rectangles overlap entry 0 ends on top. The
    // decrement in the test keeps the unsigned index from wrapping on an empty list.
    for (uint32_t i = list.GetCount(); i-- > 0;)
    {
        const ColorRectListT<float>::Entry& entry = list.GetEntry(i);
        // Position and size are scaled and rounded each on its own, before the offset, which is
        // left to the graphics' translation.
        RectT<int32_t> rect{RoundToPixel(double(entry.rect.x * scale.x)), RoundToPixel(double(entry.rect.y * scale.y)),
                            RoundToPixel(double(entry.rect.width * scale.x)),
                            RoundToPixel(double(entry.rect.height * scale.y))};
        FillRect(rect, ColorRGBA::FromARGB(entry.color), true);
    }
    Translate({-offset.x, -offset.y});
}

void LGDIRenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorRGBA& color, float width)
{
    if (Gdiplus::Graphics* graphics = CurrentGraphics())
    {
        Gdiplus::Pen pen(ToGdiplus(color), width, Gdiplus::UnitWorld);
        graphics->DrawLine(&pen, from.x, from.y, to.x, to.y);
    }
}

void LGDIRenderer::DrawPolylineShape(PolylineOperation operation, PolylineT<float>& polyline, const ColorRGBA& color,
                                     const PointT<float>& offset, const PointT<float>& scale, bool cache)
{
    Gdiplus::Graphics* graphics = CurrentGraphics();
    if (!graphics)
        return;
    // One polyline may be drawn by several operations: each keeps a path of its own, rebuilt
    // by the change flag of its own form.
    RCPtr<LGraphicsPath>& entry = mPathCache.Acquire({polyline.GetHandle(), operation}, false);
    // This must come before the test for an empty entry, so that a changed polyline is rebuilt in
    // this same call. The flag is asked for even when the entry is new.
    if (polyline.TakeModified(FormOf(operation)))
        entry = nullptr;
    if (!entry)
    {
        entry = new LGraphicsPath();
        AddPoints(*entry->mPath, operation, polyline);
    }
    // A plain pointer into the entry's path, valid only while the entry holds it; the entry may be
    // emptied only after the last draw.
    const Gdiplus::GraphicsPath* path = entry->mPath.get();
    // The scale is applied to the path and not to the graphics, so the line keeps its width
    // however far the shape is scaled.
    Gdiplus::Pen pen(ToGdiplus(color), polyline.GetLineWidth(), Gdiplus::UnitWorld);
    Gdiplus::SolidBrush brush(ToGdiplus(color));
    auto draw = [&](const Gdiplus::GraphicsPath* shape) {
        if (operation == kFillPolygon)
            graphics->FillPath(&brush, shape);
        else
            graphics->DrawPath(&pen, shape);
    };
    // The limited offset is kept in a variable because the move back must use the same values, not
    // the caller's.
    PointT<double> move{LimitedOffset(offset.x), LimitedOffset(offset.y)};
    Translate(move);
    if (NeedsScaledCopy(scale))
    {
        // Transform changes the path in place, so it works on a clone; scaling the stored path
        // would add up from call to call. With scale (2, 0.5) the point (10, 4) becomes (20, 2).
        std::unique_ptr<Gdiplus::GraphicsPath> scaled(path->Clone());
        Gdiplus::Matrix matrix;
        matrix.Scale(scale.x, scale.y, Gdiplus::MatrixOrderPrepend);
        scaled->Transform(&matrix);
        draw(scaled.get());
    }
    else
    {
        draw(path);
    }
    Translate({-move.x, -move.y});
    // Not to be kept: the entry stays, empty, and the next call builds the path again.
    if (!cache)
        entry = nullptr;
}

// Points are taken in pairs, each pair a line of its own.
void LGDIRenderer::DrawLines(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool cache)
{
    DrawPolylineShape(kDrawLines, polyline, color, offset, scale, cache);
}

// Points are joined in order and the ends stay open.
void LGDIRenderer::DrawPolyline(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                                const PointT<float>& scale, bool cache)
{
    DrawPolylineShape(kDrawPolyline, polyline, color, offset, scale, cache);
}

// As the polyline, but the last point is joined back to the first.
void LGDIRenderer::DrawPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                               const PointT<float>& scale, bool cache)
{
    DrawPolylineShape(kDrawPolygon, polyline, color, offset, scale, cache);
}

// Filled with the brush, so the polyline's line width has no effect here.
void LGDIRenderer::FillPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                               const PointT<float>& scale, bool cache)
{
    DrawPolylineShape(kFillPolygon, polyline, color, offset, scale, cache);
}
}
