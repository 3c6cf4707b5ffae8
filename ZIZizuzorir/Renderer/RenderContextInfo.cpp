/*
 * Takes a window's device context for the life of a drawing target and gives that same one back,
 * even when mDeviceContext has been replaced since.
 */
#include "ZIZizuzorir/Renderer/RenderContextInfo.h"

#include "Platform/Gui/DeviceContext.h"

namespace VX
{
LRenderContextInfo::LRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen)
    : mWindow(window), mOffscreen(offscreen), mViewport(viewport)
{
    if (window)
        mDeviceContext = mOwnDeviceContext = GetDC(window);
}

LRenderContextInfo::~LRenderContextInfo()
{
    mSavedStates.clear();
    mState.mStencil = nullptr;
    mDirtyRegion.RemoveAll();
    if (mOwnDeviceContext)
        ReleaseDC(mWindow, mOwnDeviceContext);
}
}
