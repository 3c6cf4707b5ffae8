#pragma once
// One drawing target of a renderer, a window or an offscreen surface, with its current drawing
// state and the states saved by the Push operations. Each back-end makes contexts of its own
// kind (LRenderer::InitRenderContextInfo); a context is drawn into only through the renderer
// that made it. GUI thread only.
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Renderer/RenderState.h"
#include "ZIZizuzorir/Utilities/Graphics/RectList.h"

#include <vector>

namespace VX
{
class LRenderContextInfo : public LRefCountedObject
{
public:
    // The window's device context is taken now (GetDC) when a window is given, and released
    // with the context.
    LRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen);
    // Clears the saved states, the stencil and the dirty region.
    ~LRenderContextInfo() override;

    // The largest width and height of a bitmap this context can draw.
    virtual PointT<int32_t> GetMaxTextureSize() const = 0;

    HWND mWindow = nullptr;
    // Copied into another context instead of being shown.
    bool mOffscreen = false;
    // The pixel rectangles this pass repaints: filled by the caller before RenderStart.
    RectList mDirtyRegion;
    RectT<int32_t> mViewport;
    RenderState mState;
    // Last in, first out.
    std::vector<RenderState> mSavedStates;
    // The window's; a paint handler may put its paint context here before RenderStart.
    HDC mDeviceContext = nullptr;

private:
    HDC mOwnDeviceContext = nullptr; // the one GetDC gave, released with the context
};
}
