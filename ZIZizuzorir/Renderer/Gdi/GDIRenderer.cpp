/*
 * Runs the passes of the GDI+ renderer: it makes contexts, keeps track of the innermost one and
 * keeps its graphics in step with the context's origin and clip. RenderStart makes a context
 * current and prepares its front surface; RenderFinish presents it and returns to the enclosing
 * pass, if there is one. Clip and translation go to the base class first and are then read back
 * from the context's state for GDI+. Old prepared bitmaps are purged at the end of a pass, so no
 * purge happens while nothing is drawn.
 */
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"

#include "Platform/Core/TimeApi.h"
#include "Platform/Gui/DeviceContext.h"
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/GdiplusGraphics.h"
#include "Platform/Imaging/GdiplusPath.h"

namespace VX
{
namespace
{
// The application's millisecond clock: the wait clock, which tests run on virtual time.
uint32_t ApplicationMilliseconds()
{
    return timeGetTime();
}
}

LGDIRenderer::LGraphicsPath::LGraphicsPath()
    : mPath(std::make_unique<Gdiplus::GraphicsPath>(Gdiplus::FillModeAlternate))
{
}

LGDIRenderer::LGraphicsPath::~LGraphicsPath() = default;

LGDIRenderer::LCachedBitmap::LCachedBitmap(std::unique_ptr<Gdiplus::CachedBitmap> cachedBitmap, const LBitmap& source,
                                           size_t bytes, size_t& total)
    : mCachedBitmap(std::move(cachedBitmap)), mSource(const_cast<LBitmap*>(&source)), mBytes(bytes), mTotal(total)
{
    mTotal += mBytes;
}

LGDIRenderer::LCachedBitmap::~LCachedBitmap()
{
    mTotal -= mBytes;
}

bool LGDIRenderer::PurgeDue(uint32_t now, uint32_t lastPurge)
{
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFF00 to 0x00000100 it gives 512,
    // so no purge is due. A difference of exactly 300000 is not due either.
    return now - lastPurge > kPurgeInterval;
}

LGDIRenderer::LGDIRenderer()
    : mLastPurge(ApplicationMilliseconds()), mMeasureBitmap(std::make_unique<Gdiplus::Bitmap>(1, 1))
{
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    // Without a usable screen resolution mDpi keeps its initial 96.
    if (dpi > 0)
        mDpi = dpi;
    // Text is measured at the screen's resolution, as the window surfaces draw it, and the
    // width brought back to 96 dots per inch (MeasuredWidth).
    mMeasureBitmap->SetResolution(float(mDpi), float(mDpi));
}

LGDIRenderer::~LGDIRenderer()
{
    mCurrentContext = nullptr;
}

Gdiplus::Graphics* LGDIRenderer::CurrentGraphics() const
{
    return mCurrentContext ? mCurrentContext->mFrontSurface->GetGraphics() : nullptr;
}

HRESULT LGDIRenderer::InitRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                            RCPtr<LRenderContextInfo>& context)
{
    context = new LGDIRenderContextInfo(viewport, window, offscreen);
    return context ? S_OK : E_FAIL;
}

HRESULT LGDIRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    LRenderer::RenderStart(context);
    mCurrentContext = RCPtr<LGDIRenderContextInfo>::Downcast(context);
    if (!mCurrentContext)
    {
        // Not one of ours: take it off again, so the stack stays as it was.
        LRenderer::RenderFinish(context);
        VX_THROW_RUNTIME_ERROR("not a GDI+ render context");
    }
    // This may replace the surface's graphics, so CurrentGraphics is asked only afterwards.
    mCurrentContext->FitSurfaces();
    Gdiplus::Graphics* graphics = CurrentGraphics();
    // A surface at 144 dots per inch gives 96 / 144, about 0.67.
    mTextScale = 96.0f / graphics->GetDpiX();
    // These modes belong to the graphics object and a remade surface starts with the defaults, so
    // they are set in each pass.
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeHighSpeed);
    graphics->SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    graphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighSpeed);
    graphics->SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    // The surface's graphics keeps its transform and clip from pass to pass, or starts without
    // them when the surface was remade: set both from the context's state, so that a context
    // that kept an origin or a clip from its last pass is neither translated twice nor left
    // untranslated or unclipped.
    const PointT<double>& origin = mCurrentContext->mState.mOrigin;
    graphics->ResetTransform();
    graphics->TranslateTransform(float(origin.x), float(origin.y), Gdiplus::MatrixOrderPrepend);
    // GDI+ takes a clip rectangle through the transform in force, so the origin has to be set
    // before the clip.
    SetClipRect(mCurrentContext->mState.mClipRect);
    return S_OK;
}

HRESULT LGDIRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    // A mismatch raises before anything changes.
    if (!context || GetCurrentContext() != context.Get())
        return LRenderer::RenderFinish(context);
    // The picture is presented while the context is still current; only then does the base class
    // take it off the stack.
    mCurrentContext->PresentToWindow();
    mCurrentContext = nullptr;
    LRenderer::RenderFinish(context);
    // RenderStart takes contexts of another type off the stack again, so the cast holds for the
    // enclosing one. Its surface's graphics still has its own transform and clip, so drawing there
    // goes on without setting them again.
    if (GetContextCount() > 0)
        mCurrentContext = RCPtr<LGDIRenderContextInfo>(static_cast<LGDIRenderContextInfo*>(GetCurrentContext()));
    uint32_t now = ApplicationMilliseconds();
    if (PurgeDue(now, mLastPurge))
    {
        mBitmapCache.Purge();
        mLastPurge = now;
    }
    return S_OK;
}

void LGDIRenderer::SetClipRect(const RectT<double>& clip)
{
    LRenderer::SetClipRect(clip);
    if (Gdiplus::Graphics* graphics = CurrentGraphics())
    {
        // GDI+ gets the rectangle the base class stored, not the argument, so the two agree.
        // Outside a pass only the base class acts.
        const RectT<double>& stored = mCurrentContext->mState.mClipRect;
        graphics->SetClip(Gdiplus::RectF{float(stored.x), float(stored.y), float(stored.width), float(stored.height)},
                          Gdiplus::CombineModeReplace);
    }
}

void LGDIRenderer::Translate(const PointT<double>& offset)
{
    LRenderer::Translate(offset);
    if (Gdiplus::Graphics* graphics = CurrentGraphics())
    {
        const PointT<double>& origin = mCurrentContext->mState.mOrigin;
        // The transform is rebuilt from the stored origin instead of adding the offset to the old
        // one, so the two cannot drift apart. GDI+ does not move a clip already set when the
        // transform changes.
        graphics->ResetTransform();
        graphics->TranslateTransform(float(origin.x), float(origin.y), Gdiplus::MatrixOrderPrepend);
    }
}

HRESULT LGDIRenderer::CopyFromRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int32_t>& destination,
                                            const RectT<int32_t>& sourceRect)
{
    // The cast gives null for a null source as well as for another type, so both end in
    // E_INVALIDARG, as does a window's context.
    auto* offscreen = dynamic_cast<LGDIRenderContextInfo*>(source.Get());
    if (!offscreen || !offscreen->mOffscreen)
        return E_INVALIDARG;
    Gdiplus::Graphics* graphics = CurrentGraphics();
    if (!graphics)
        return E_FAIL;
    // Drawing goes through the current transform and clip and blends over what is there, so
    // transparent source pixels leave the target as it was.
    Gdiplus::Status status =
        graphics->DrawImage(offscreen->mFrontSurface->GetBitmap(), destination.x, destination.y, sourceRect.x,
                            sourceRect.y, sourceRect.width, sourceRect.height, Gdiplus::UnitPixel);
    return status == Gdiplus::Ok ? S_OK : E_FAIL;
}

HRESULT LGDIRenderer::ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int32_t>& offset)
{
    auto* offscreen = dynamic_cast<LGDIRenderContextInfo*>(context.Get());
    if (!offscreen || !offscreen->mOffscreen)
        return E_INVALIDARG;
    // Keeps hold of the old picture across the swap. It is drawn into the other surface because a
    // bitmap cannot reliably be drawn onto itself when source and target overlap.
    RCPtr<LGDIRendererOffscreenSurface> old = offscreen->mFrontSurface;
    offscreen->SwapSurfaces();
    Gdiplus::Graphics* graphics = offscreen->mFrontSurface->GetGraphics();
    // The surface that has just become the front one may still hold an earlier picture, which
    // would show through wherever the moved one does not cover it.
    graphics->Clear(Gdiplus::Color(0));
    PointT<int32_t> size = old->GetSize();
    Gdiplus::Status status =
        graphics->DrawImage(old->GetBitmap(), offset.x, offset.y, 0, 0, size.x, size.y, Gdiplus::UnitPixel);
    return status == Gdiplus::Ok ? S_OK : E_FAIL;
}
}
