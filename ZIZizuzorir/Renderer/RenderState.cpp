/*
 * Outside code gets its clip shapes here, since the constructor is protected.
 */
#include "ZIZizuzorir/Renderer/RenderState.h"

namespace VX
{
RCPtr<LStencil> LStencil::Create(const PointT<int32_t>& size)
{
    RCPtr<LStencil> stencil(new LStencil());
    stencil->mSize = size;
    stencil->mBounds = {0, 0, size.x, size.y};
    return stencil;
}
}
