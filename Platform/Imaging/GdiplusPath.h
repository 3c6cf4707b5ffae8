#pragma once
// GDI+'s path: figures of straight lines, open or closed, filled by a fill mode (alternate is
// even-odd). Lines added one after the other join into one figure until StartFigure begins a
// new one; a polygon is a closed figure of its own.
#include "Platform/Imaging/GdiplusDrawingObjects.h"

#include <vector>

namespace Gdiplus
{
class GraphicsPath
{
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate);

    // The next line begins a new figure.
    Status StartFigure();
    // A line from (x1, y1) to (x2, y2) in the current figure, joined to its last point.
    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    // Lines through the points in order, joined to the current figure's last point.
    Status AddLines(const PointF* points, INT count);
    // A closed figure through the points (at least 2); the next line begins a new figure.
    Status AddPolygon(const PointF* points, INT count);
    // A new path with the same figures and fill mode; the caller deletes it.
    GraphicsPath* Clone() const;
    // Every point through the matrix.
    Status Transform(const Matrix* matrix);

    FillMode GetFillMode() const { return mFillMode; }
    INT GetPointCount() const;
    Status GetLastStatus() const { return mStatus; }

    struct Figure
    {
        std::vector<PointF> Points;
        bool Closed = false;
    };
    const std::vector<Figure>& GetFigures() const { return mFigures; }

private:
    // The figure lines go to: the last one, unless it is closed or a new one was asked for.
    Figure& OpenFigure();
    void Append(Figure& figure, PointF point);

    FillMode mFillMode;
    std::vector<Figure> mFigures;
    bool mStartNew = true;
    Status mStatus = Ok;
};
}
