/*
 * Collects points into figures that Graphics later replays as Cairo subpaths. Lines go through
 * OpenFigure, which finds or starts the figure to extend, and Append, which drops a point equal to
 * the last one. Polygons bypass both and are stored closed. A failed add or transform sets a
 * status that later successes do not clear.
 */
#include "Platform/Imaging/GdiplusPath.h"

namespace Gdiplus
{
GraphicsPath::GraphicsPath(FillMode fillMode) : mFillMode(fillMode)
{
    if (fillMode != FillModeAlternate && fillMode != FillModeWinding)
        mStatus = InvalidParameter;
}

Status GraphicsPath::StartFigure()
{
    mStartNew = true;
    return Ok;
}

GraphicsPath::Figure& GraphicsPath::OpenFigure()
{
    if (mStartNew || mFigures.empty() || mFigures.back().Closed)
    {
        // StartFigure only raises the flag, so calling it repeatedly leaves no empty figures.
        mFigures.emplace_back();
        mStartNew = false;
    }
    return mFigures.back();
}

void GraphicsPath::Append(Figure& figure, PointF point)
{
    // Joins consecutive lines without doubling the corner: (0,0)-(5,0) followed by (5,0)-(5,5)
    // stores three points, not four.
    if (figure.Points.empty() || figure.Points.back().X != point.X || figure.Points.back().Y != point.Y)
        figure.Points.push_back(point);
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2)
{
    Figure& figure = OpenFigure();
    Append(figure, {x1, y1});
    Append(figure, {x2, y2});
    return Ok;
}

Status GraphicsPath::AddLines(const PointF* points, INT count)
{
    if (!points || count < 1)
        return mStatus = InvalidParameter;
    Figure& figure = OpenFigure();
    for (INT i = 0; i < count; ++i)
        Append(figure, points[i]);
    return Ok;
}

Status GraphicsPath::AddPolygon(const PointF* points, INT count)
{
    if (!points || count < 2)
        return mStatus = InvalidParameter;
    mFigures.emplace_back();
    Figure& figure = mFigures.back();
    // Copied as given, repeated points included.
    figure.Points.assign(points, points + count);
    figure.Closed = true;
    mStartNew = true;
    return Ok;
}

GraphicsPath* GraphicsPath::Clone() const
{
    return new GraphicsPath(*this);
}

Status GraphicsPath::Transform(const Matrix* matrix)
{
    if (!matrix)
        return mStatus = InvalidParameter;
    for (Figure& figure : mFigures)
        matrix->TransformPoints(figure.Points.data(), static_cast<INT>(figure.Points.size()));
    return Ok;
}

INT GraphicsPath::GetPointCount() const
{
    size_t count = 0;
    for (const Figure& figure : mFigures)
        count += figure.Points.size();
    return static_cast<INT>(count);
}
}
