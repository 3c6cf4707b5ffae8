/*
 * Holds the bitmaps a GDI+ pass draws into and moves the finished pixels to the window.
 * LGDIRenderer calls FitSurfaces when a pass starts, draws through the front surface's graphics,
 * and calls PresentToWindow when the pass ends. SwapSurfaces serves scrolling, where the old front
 * bitmap is the source for the new one. Resizing a surface replaces its bitmap and graphics, so
 * pointers taken from it earlier must not be used afterwards.
 */
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderContextInfo.h"

#include "Platform/Gui/DibBits.h"
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/GdiplusGraphics.h"

#include <algorithm>

namespace VX
{
namespace
{
// The screen's resolution, as a graphics made for the window would report it; 96 without a
// display.
float ScreenDpi(HWND window)
{
    HDC context = GetDC(window);
    int dpi = context ? GetDeviceCaps(context, LOGPIXELSX) : 0;
    if (context)
        ReleaseDC(window, context);
    return dpi > 0 ? float(dpi) : 96.0f;
}
}

LGDIRendererOffscreenSurface::LGDIRendererOffscreenSurface(const PointT<int32_t>& size, HWND window) : mWindow(window)
{
    Resize(size);
}

LGDIRendererOffscreenSurface::~LGDIRendererOffscreenSurface()
{
    // The graphics draws into the bitmap, so it has to go first.
    mGraphics.reset();
    mBitmap.reset();
}

HRESULT LGDIRendererOffscreenSurface::Resize(const PointT<int32_t>& size)
{
    mGraphics.reset();
    mBitmap.reset();
    // GDI+ cannot make a bitmap without width or height, and a minimized window can have an empty
    // viewport.
    int32_t width = std::max(size.x, 1), height = std::max(size.y, 1);
    mBitmap = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppPARGB);
    float dpi = ScreenDpi(mWindow);
    // Set before the graphics is made, because a graphics takes its resolution from its image, and
    // LGDIRenderer derives the text scale from that.
    mBitmap->SetResolution(dpi, dpi);
    mGraphics = std::make_unique<Gdiplus::Graphics>(mBitmap.get());
    return S_OK;
}

PointT<int32_t> LGDIRendererOffscreenSurface::GetSize() const
{
    return {int32_t(mBitmap->GetWidth()), int32_t(mBitmap->GetHeight())};
}

LGDIRenderContextInfo::LGDIRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen)
    : LRenderContextInfo(viewport, window, offscreen)
{
    PointT<int32_t> size{viewport.width, viewport.height};
    mFrontSurface = new LGDIRendererOffscreenSurface(size, window);
    mBackSurface = new LGDIRendererOffscreenSurface(size, window);
}

LGDIRenderContextInfo::~LGDIRenderContextInfo()
{
    mBackSurface = nullptr;
    mFrontSurface = nullptr;
}

PointT<int32_t> LGDIRenderContextInfo::GetMaxTextureSize() const
{
    return {4096, 4096};
}

void LGDIRenderContextInfo::FitSurfaces()
{
    PointT<int32_t> size = mFrontSurface->GetSize();
    const RectNode* head = mDirtyRegion.GetHead();
    // The region must be a single rectangle with the viewport's edges; several rectangles that
    // together cover the viewport do not count, and the old picture stays under them.
    bool wholeViewportDirty =
        head && !head->next &&
        head->rect == EdgeRect{mViewport.x, mViewport.y, mViewport.x + mViewport.width, mViewport.y + mViewport.height};
    if (size.x == mViewport.width && size.y == mViewport.height && !wholeViewportDirty)
        return;
    PointT<int32_t> viewportSize{mViewport.width, mViewport.height};
    mFrontSurface->Resize(viewportSize);
    mBackSurface->Resize(viewportSize);
}

void LGDIRenderContextInfo::SwapSurfaces()
{
    std::swap(mFrontSurface, mBackSurface);
}

void LGDIRenderContextInfo::PresentToWindow()
{
    // Drawing still queued in GDI+ must reach the bitmap before its pixels are read. This comes
    // before the offscreen exit, so an offscreen picture is finished too when its pass ends.
    mFrontSurface->GetGraphics()->Flush(Gdiplus::FlushIntentionSync);
    if (mOffscreen || !mDeviceContext)
        return;
    Gdiplus::Bitmap* bitmap = mFrontSurface->GetBitmap();
    Gdiplus::BitmapData pixels;
    if (bitmap->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &pixels) != Gdiplus::Ok)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(pixels.Width);
    info.bmiHeader.biHeight = -LONG(pixels.Height); // top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    for (const RectNode* node = mDirtyRegion.GetHead(); node; node = node->next)
    {
        const EdgeRect& r = node->rect;
        // Rows run top down, so the same left and top serve as source and target position: edges
        // 10, 20, 110, 70 copy 100 by 50 pixels from (10, 20) to (10, 20).
        SetDIBitsToDevice(mDeviceContext, r.left, r.top, DWORD(r.right - r.left), DWORD(r.bottom - r.top), r.left,
                          r.top, 0, pixels.Height, pixels.Scan0, &info, DIB_RGB_COLORS);
    }
    bitmap->UnlockBits(&pixels);
}
}
