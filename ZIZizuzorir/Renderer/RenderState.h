#pragma once
// The drawing state of a render context (its origin, clip, opacity and clip shape), saved and
// restored as a whole, and the clip shape itself.
//
// Opacity and the clip shape travel with the state but no back-end of this system draws with
// them: drawing is neither faded by mAlpha nor cut by mStencil.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

namespace VX
{
class LStencil : public virtual LRefCountedObject
{
public:
    // A stencil of `size` (width, height) whose bounds cover it from (0, 0).
    static RCPtr<LStencil> Create(const PointT<int32_t>& size);

    PointT<int32_t> mSize;
    RectT<int32_t> mBounds;

protected:
    LStencil() = default;
};

struct RenderState
{
    // The single-precision -5e15 and 1e16 widened: together they leave drawing unclipped.
    static constexpr double kUnclippedOrigin = -5000000136282112.0;
    static constexpr double kUnclippedExtent = 10000000272564224.0;

    virtual ~RenderState() = default;

    // Translation of the local coordinates against the context's pixels: pixel = local + origin.
    PointT<double> mOrigin;
    // In the current local coordinates.
    RectT<double> mClipRect{kUnclippedOrigin, kUnclippedOrigin, kUnclippedExtent, kUnclippedExtent};
    float mAlpha = 1.0f;
    // Set once PushClipRect has installed a caller's stencil in this state.
    bool mStencilInUse = false;
    RCPtr<LStencil> mStencil;
};
}
