#pragma once
// The GDI+ back-end's render context: two offscreen surfaces, front and back, of the
// viewport's size. Drawing goes to the front surface, which persists from pass to pass, so a
// pass that repaints some rectangles keeps the rest of the picture; at the end of a window's
// pass only the dirty rectangles are put into the window.
#include "ZIZizuzorir/Renderer/RenderContextInfo.h"

#include <memory>

namespace Gdiplus
{
class Bitmap;
class Graphics;
}

namespace VX
{
// A bitmap at the screen's resolution and the graphics that draws into it.
class LGDIRendererOffscreenSurface : public virtual LRefCountedObject
{
public:
    LGDIRendererOffscreenSurface(const PointT<int32_t>& size, HWND window);
    // Deletes the graphics, then the bitmap.
    ~LGDIRendererOffscreenSurface() override;

    // A new, transparent bitmap of the size (at least 1 by 1) and its graphics. 0.
    HRESULT Resize(const PointT<int32_t>& size);
    PointT<int32_t> GetSize() const;
    Gdiplus::Graphics* GetGraphics() const { return mGraphics.get(); }
    Gdiplus::Bitmap* GetBitmap() const { return mBitmap.get(); }

private:
    HWND mWindow;
    std::unique_ptr<Gdiplus::Graphics> mGraphics;
    std::unique_ptr<Gdiplus::Bitmap> mBitmap; // premultiplied
};

class LGDIRenderContextInfo : public LRenderContextInfo
{
public:
    LGDIRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen);
    // Releases the back surface, then the front one.
    ~LGDIRenderContextInfo() override;

    // 4096 by 4096.
    PointT<int32_t> GetMaxTextureSize() const override;

    // At the start of a pass: both surfaces are made anew, empty, when the front one's size is
    // not the viewport's or the dirty region is exactly the whole viewport; else they stay.
    void FitSurfaces();
    void SwapSurfaces();
    // At the end of a pass: flushes the front surface's drawing and, unless the context is
    // offscreen, puts the front surface's dirty rectangles into the window.
    void PresentToWindow();

    RCPtr<LGDIRendererOffscreenSurface> mFrontSurface;
    RCPtr<LGDIRendererOffscreenSurface> mBackSurface;
};
}
