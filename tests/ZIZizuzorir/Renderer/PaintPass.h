#pragma once
// A window's WM_PAINT drawn by the test's own pass: the update rectangle becomes the render
// context's dirty region and the paint context its device context for the pass.
#include "Platform/Gui/Painting.h"
#include "ZIZizuzorir/Renderer/Renderer.h"

namespace RendererTests
{
template <typename Pass>
LRESULT PaintThrough(HWND window, VX::LRenderContextInfo& context, Pass pass)
{
    PAINTSTRUCT paint;
    HDC paintContext = BeginPaint(window, &paint);
    HDC own = context.mDeviceContext;
    context.mDeviceContext = paintContext;
    context.mDirtyRegion.RemoveAll();
    context.mDirtyRegion.AddRect(
        VX::EdgeRect{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom});
    pass();
    context.mDeviceContext = own;
    EndPaint(window, &paint);
    return 0;
}
}
