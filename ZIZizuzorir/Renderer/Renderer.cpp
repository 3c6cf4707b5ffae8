/*
 * Picks a back-end by number and does the bookkeeping back-ends share: a stack of contexts and, in
 * each context, a current state with the saved ones behind it. State operations look up the
 * innermost context and edit its state in place; the Push operations save a copy first, which
 * PopState brings back. PopState and the pushes call the virtual Translate, SetClipRect and
 * SetStencil, so an override takes part in them too.
 */
#include "ZIZizuzorir/Renderer/Renderer.h"

#include "ZIZizuzorir/Renderer/D3D9Renderer.h"
#include "ZIZizuzorir/Renderer/FontRenderer/FreetypeFontRenderer.h"
#include "ZIZizuzorir/Renderer/FontRenderer/GLGlyphRenderer.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLRenderer.h"

#include <algorithm>

namespace VX
{
RCPtr<LRenderer> LRenderer::Create(int32_t type, const RectT<int32_t>&, HWND window)
{
    switch (type)
    {
    case 0:
    {
        // Text through FreeType into the OpenGL glyph atlases, measured by the same.
        RCPtr<LGlyphProcessor> glyphs(LGLGlyphRenderer::Create());
        RCPtr<LFontRenderer> fonts(new LFreetypeFontRenderer(glyphs, glyphs));
        return RCPtr<LRenderer>(new LGLRenderer(fonts, window));
    }
    case 1:
        return RCPtr<LRenderer>(new LGDIRenderer());
    case 2:
        return RCPtr<LRenderer>(new LD3D9Renderer());
    default:
        VX_THROW_DOMAIN_ERROR();
    }
}

LRenderer::~LRenderer() = default;

LRenderContextInfo* LRenderer::GetCurrentContext() const
{
    uint32_t count = mContexts.GetCount();
    return count ? mContexts.GetAt(count - 1)->Get() : nullptr;
}

HRESULT LRenderer::SetViewport(const RectT<int32_t>& viewport)
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->mViewport = viewport;
    return S_OK;
}

HRESULT LRenderer::SetStencil(const RCPtr<LStencil>& stencil)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (context && context->mState.mStencil.Get() != stencil.Get())
        context->mState.mStencil = stencil;
    return S_OK;
}

HRESULT LRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    if (!context)
        VX_THROW_RUNTIME_ERROR("Render context is NULL");
    // A context holds one current state and one list of saved states, so a second pass on it would
    // mix its states with those of the first.
    if (mContexts.FindItem(context.Get()) >= 0)
        VX_THROW_RUNTIME_ERROR("Render context reentered.");
    mContexts.Add(context);
    return S_OK;
}

HRESULT LRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    // Outside every pass the current context is null and would equal a null argument; the test for
    // null keeps RemoveLast off an empty stack.
    if (!context || GetCurrentContext() != context.Get())
        VX_THROW_RUNTIME_ERROR("RenderFinish context does not match RenderStart context");
    RCPtr<LRenderContextInfo> last;
    mContexts.RemoveLast(last);
    return S_OK;
}

void LRenderer::DrawFilledRect(const RectT<int32_t>& rect, const ColorRGBA& fill, const ColorRGBA& frame,
                               float frameWidth)
{
    // Fill first, so that the frame is drawn over its edge.
    if (fill.alpha > 0)
        FillRect(rect, fill, true);
    if (frame.alpha > 0)
        DrawRect(rect, frame, frameWidth);
}

void LRenderer::PushState()
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->mSavedStates.push_back(context->mState);
}

void LRenderer::PopState()
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context || context->mSavedStates.empty())
        return;
    // Taken as a copy, because pop_back destroys the element and the steps below still read from
    // it.
    RenderState saved = context->mSavedStates.back();
    context->mSavedStates.pop_back();
    RenderState& current = context->mState;
    // Translate adds to the origin, so the way back is saved minus current: from x = 25 to a saved
    // 10 it is -15. The origin goes before the clip because the saved clip is in the saved
    // origin's coordinates.
    Translate({saved.mOrigin.x - current.mOrigin.x, saved.mOrigin.y - current.mOrigin.y});
    current.mAlpha = saved.mAlpha;
    SetClipRect(saved.mClipRect);
    SetStencil(saved.mStencil);
    current.mStencilInUse = saved.mStencilInUse;
}

void LRenderer::PushTranslation(const PointT<double>& offset)
{
    // Every push is matched by a PopState, so it always saves a state, even on a context that
    // has none saved yet: that PopState then takes the translation back.
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    PushState();
    PointT<int32_t> t = offset.Round();
    Translate({double(t.x), double(t.y)});
    // The clip is local, so it moves against the origin by the same rounded step. With origin 100,
    // clip x 0 and a step of 10, the origin becomes 110 and the clip -10, which is still pixel
    // 100.
    context->mState.mClipRect.x -= t.x;
    context->mState.mClipRect.y -= t.y;
}

void LRenderer::PushClipRect(const RectT<double>& placement, const RectT<double>& clip, const RCPtr<LStencil>& stencil,
                             bool relative)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    const PointT<double> origin = context->mState.mOrigin;
    // Relative: the origin moves by the placement's position; else it moves onto it.
    PointT<double> move = relative ? PointT<double>{placement.x, placement.y}
                                   : PointT<double>{placement.x - origin.x, placement.y - origin.y};
    PointT<int32_t> t = move.Round();
    PushState();
    RectT<double> narrowed = clip;
    if (relative)
    {
        // All three rectangles are in the coordinates from before the move. For x ranges 10 to 110
        // (placement), 0 to 60 (clip) and 20 to 220 (current), left is 20 and right 60, so the
        // width is 40.
        const RectT<double>& current = context->mState.mClipRect;
        double left = std::max({placement.x, clip.x, current.x});
        double top = std::max({placement.y, clip.y, current.y});
        double right = std::min({placement.x + placement.width, clip.x + clip.width, current.x + current.width});
        double bottom = std::min({placement.y + placement.height, clip.y + clip.height, current.y + current.height});
        // Rectangles that do not meet leave nothing to draw in.
        narrowed = {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
    }
    SetClipRect(narrowed.RoundOut());
    Translate({double(t.x), double(t.y)});
    // The intersection was taken against the old origin, so it is shifted to stay on the same
    // pixels; a clip that is not relative is kept as given.
    if (relative)
    {
        context->mState.mClipRect.x -= t.x;
        context->mState.mClipRect.y -= t.y;
    }
    if (stencil)
    {
        // The flag travels with the state: pushes made inside this one inherit it, and PopState
        // returns it to its saved value.
        if (context->mState.mStencilInUse)
        {
            SetStencil(LStencil::Create(stencil->mSize));
        }
        else
        {
            SetStencil(stencil);
            context->mState.mStencilInUse = true;
        }
    }
}

void LRenderer::SetClipRect(const RectT<double>& clip)
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->mState.mClipRect = clip;
}

void LRenderer::Translate(const PointT<double>& offset)
{
    if (LRenderContextInfo* context = GetCurrentContext())
    {
        context->mState.mOrigin.x += offset.x;
        context->mState.mOrigin.y += offset.y;
    }
}
}
