/*
 * Does the affine arithmetic and hands brush colours and tiles to Cairo. Scale and Translate each
 * build a small matrix and pass it to Multiply, which turns the order argument into the operand
 * order of Product, so that choice is made in one place. Arguments a pen or texture brush cannot
 * use leave a status in the object, read through GetLastStatus. A texture brush copies its tile
 * once when made and wraps it in a fresh pattern at each SetSource.
 */
#include "Platform/Imaging/GdiplusDrawingObjects.h"

#include "Platform/Imaging/CairoSupport.h"
#include "Platform/Imaging/GdiplusBitmap.h"

#include <cmath>

namespace Gdiplus
{
Matrix::Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
    : mM11(m11), mM12(m12), mM21(m21), mM22(m22), mDx(dx), mDy(dy)
{
}

Matrix Matrix::Product(const Matrix& a, const Matrix& b)
{
    // Points are row vectors, so the left factor acts first. Translate(10, 0) on a scale by 2:
    // prepended, dx = 10 * 2 = 20, as the offset is scaled too; appended, dx = 0 * 1 + 10 = 10.
    return Matrix(a.mM11 * b.mM11 + a.mM12 * b.mM21, a.mM11 * b.mM12 + a.mM12 * b.mM22,
                  a.mM21 * b.mM11 + a.mM22 * b.mM21, a.mM21 * b.mM12 + a.mM22 * b.mM22,
                  a.mDx * b.mM11 + a.mDy * b.mM21 + b.mDx, a.mDx * b.mM12 + a.mDy * b.mM22 + b.mDy);
}

Status Matrix::Multiply(const Matrix* other, MatrixOrder order)
{
    // `other` may be this very matrix: Product builds its result apart before the assignment.
    if (!other)
        return InvalidParameter;
    *this = order == MatrixOrderPrepend ? Product(*other, *this) : Product(*this, *other);
    return Ok;
}

Status Matrix::Scale(REAL scaleX, REAL scaleY, MatrixOrder order)
{
    Matrix scale(scaleX, 0, 0, scaleY, 0, 0);
    return Multiply(&scale, order);
}

Status Matrix::Translate(REAL offsetX, REAL offsetY, MatrixOrder order)
{
    Matrix translation(1, 0, 0, 1, offsetX, offsetY);
    return Multiply(&translation, order);
}

Status Matrix::Reset()
{
    *this = Matrix();
    return Ok;
}

Status Matrix::TransformPoints(PointF* points, INT count) const
{
    if (!points || count < 0)
        return InvalidParameter;
    for (INT i = 0; i < count; ++i)
    {
        // A copy, because the new Y still needs the old X.
        PointF p = points[i];
        points[i] = {p.X * mM11 + p.Y * mM21 + mDx, p.X * mM12 + p.Y * mM22 + mDy};
    }
    return Ok;
}

Status Matrix::GetElements(REAL* elements) const
{
    if (!elements)
        return InvalidParameter;
    const REAL values[] = {mM11, mM12, mM21, mM22, mDx, mDy};
    for (int i = 0; i < 6; ++i)
        elements[i] = values[i];
    return Ok;
}

bool Matrix::IsIdentity() const
{
    // Compares exactly, so a matrix brought back to identity with a rounding error does not count.
    return mM11 == 1 && mM12 == 0 && mM21 == 0 && mM22 == 1 && mDx == 0 && mDy == 0;
}

Pen::Pen(const Color& color, REAL width, Unit unit) : mColor(color), mWidth(width)
{
    // Written as a negation so that a NaN width is refused as well; a width of 0 is accepted.
    if (!(width >= 0) || (unit != UnitWorld && unit != UnitPixel))
        mStatus = InvalidParameter;
}

void SolidBrush::SetSource(cairo_t* cairo, bool) const
{
    Platform::Imaging::SetSourceColor(cairo, mColor);
}

TextureBrush::TextureBrush(Bitmap* image, WrapMode wrapMode, REAL x, REAL y, REAL width, REAL height)
{
    int left = static_cast<int>(std::lround(x)), top = static_cast<int>(std::lround(y));
    int columns = static_cast<int>(std::lround(width)), rows = static_cast<int>(std::lround(height));
    // The rounded region must lie wholly inside the image. Subtracting the offset from the size
    // avoids the overflow that left + columns could have: in an image 100 wide, left 90 allows 10
    // columns but not 11.
    if (!image || wrapMode != WrapModeTile || columns <= 0 || rows <= 0 || left < 0 || top < 0 ||
        columns > static_cast<int>(image->GetWidth()) - left || rows > static_cast<int>(image->GetHeight()) - top)
    {
        mStatus = InvalidParameter;
        return;
    }
    mTile = Platform::Imaging::CopySurfaceRegion(image->DrawingSurface(), left, top, columns, rows);
    if (!mTile)
        mStatus = OutOfMemory;
}

TextureBrush::~TextureBrush()
{
    if (mTile)
        cairo_surface_destroy(mTile);
}

void TextureBrush::SetSource(cairo_t* cairo, bool nearest) const
{
    if (!mTile)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mTile);
    // Repeating starts from the pattern's origin, in the user space current when the source is
    // set.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_set_source(cairo, pattern);
    // Only this function's reference goes; the context holds its own.
    cairo_pattern_destroy(pattern);
}
}
