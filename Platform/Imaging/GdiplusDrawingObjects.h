#pragma once
// What GDI+ draws with: pens, brushes (one colour, or an image repeated as a texture) and
// affine matrices. Each is a value its creator owns and deletes; a graphics only reads it while
// a call draws.
#include "Platform/Imaging/GdiplusTypes.h"

#include <memory>

struct _cairo;
struct _cairo_surface;

namespace Gdiplus
{
class Bitmap;
class Graphics;

// An affine transform of points (x, y) to (x·m11 + y·m21 + dx, x·m12 + y·m22 + dy).
class Matrix
{
public:
    Matrix() = default;
    Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);

    // Prepend: the new transform applies to points before this one; append: after it.
    Status Scale(REAL scaleX, REAL scaleY, MatrixOrder order = MatrixOrderPrepend);
    Status Translate(REAL offsetX, REAL offsetY, MatrixOrder order = MatrixOrderPrepend);
    Status Multiply(const Matrix* other, MatrixOrder order = MatrixOrderPrepend);
    Status Reset();
    Status TransformPoints(PointF* points, INT count = 1) const;
    // m11, m12, m21, m22, dx, dy.
    Status GetElements(REAL* elements) const;
    bool IsIdentity() const;

private:
    // The product "first `a`, then `b`".
    static Matrix Product(const Matrix& a, const Matrix& b);

    REAL mM11 = 1, mM12 = 0, mM21 = 0, mM22 = 1, mDx = 0, mDy = 0;
};

// A pen: its colour and width in world units, flat line ends and mitred joins. Lines of a pen
// without anti-aliasing are at least one pixel wide.
class Pen
{
public:
    explicit Pen(const Color& color, REAL width = 1.0f, Unit unit = UnitWorld);

    Color GetColor() const { return mColor; }
    REAL GetWidth() const { return mWidth; }
    Status GetLastStatus() const { return mStatus; }

private:
    Color mColor;
    REAL mWidth;
    Status mStatus = Ok;
};

class Brush
{
public:
    virtual ~Brush() = default;
    Status GetLastStatus() const { return mStatus; }

protected:
    friend class Graphics;
    // Makes the brush the source of what `cairo` draws next, in its current user space;
    // `nearest` when images are to be sampled without smoothing.
    virtual void SetSource(_cairo* cairo, bool nearest) const = 0;

    Status mStatus = Ok;
};

class SolidBrush : public Brush
{
public:
    explicit SolidBrush(const Color& color) : mColor(color) {}
    Color GetColor() const { return mColor; }

private:
    void SetSource(_cairo* cairo, bool nearest) const override;

    Color mColor;
};

// A region of an image repeated across the plane, its copies side by side from the world
// origin. The brush keeps a copy of the region's pixels: later changes of the image do not
// show.
class TextureBrush : public Brush
{
public:
    TextureBrush(Bitmap* image, WrapMode wrapMode, REAL x, REAL y, REAL width, REAL height);
    ~TextureBrush() override;
    TextureBrush(const TextureBrush&) = delete;
    TextureBrush& operator=(const TextureBrush&) = delete;

private:
    void SetSource(_cairo* cairo, bool nearest) const override;

    _cairo_surface* mTile = nullptr; // owned; null when the brush could not be made
};
}
