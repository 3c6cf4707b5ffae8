#pragma once
// VX::LRenderer: the one interface everything that draws goes through (controls, looks, visual
// parts, text layout), with a back-end per renderer type: 0 OpenGL (LGLRenderer), 1 GDI+
// (LGDIRenderer), 2 Direct3D 9 (LD3D9Renderer, which draws nothing).
//
// A renderer keeps a stack of render contexts. A pass is RenderStart (context), drawing and
// state operations on the innermost context, RenderFinish (the same context); passes nest (an
// offscreen context drawn inside a window's pass, then copied into it). The state operations
// come in pairs: every PushState, PushClipRect or PushTranslation is matched by one PopState on
// the same context before its RenderFinish. Coordinates are local: pixel = local + the current
// state's origin. Outside every pass the state operations do nothing.
//
// The operations this class implements (viewport, stencil, the context and state stacks, clip
// and translation) are complete here; back-ends that draw extend SetClipRect, Translate,
// RenderStart and RenderFinish, calling these first. GUI thread only, no locks.
#include "ZIZizuzorir/Renderer/MeasurementRenderer.h"
#include "ZIZizuzorir/Renderer/RenderContextInfo.h"
#include "ZIZizuzorir/Utilities/Graphics/ColorRGBA.h"
#include "ZIZizuzorir/Utilities/Graphics/Polyline.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
class LBitmap;

// Resize types of DrawBitmap.
constexpr int32_t kResizeStretch = 0;
constexpr int32_t kResizeTile = 1;
constexpr int32_t kResizeCenter = 2;
constexpr int32_t kResizeAspectFit = 3;

class LRenderer : public LMeasurementRenderer
{
public:
    // A new renderer of the type. "Domain Error" for a type other than 0, 1 and 2; "Runtime
    // Error" when OpenGL cannot draw to the window's screen. Only OpenGL uses the window (its
    // rendering context is made for it); the viewport is not used.
    static RCPtr<LRenderer> Create(int32_t type, const RectT<int32_t>& viewport, HWND window);

    // The code under which Create makes this back-end.
    virtual int32_t GetType() const = 0;
    // A context of this back-end for a window or an offscreen surface of the viewport's size,
    // in `context`; 0, or E_FAIL when none was made.
    virtual HRESULT InitRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                          RCPtr<LRenderContextInfo>& context) = 0;
    // The current context's viewport.
    virtual HRESULT SetViewport(const RectT<int32_t>& viewport);
    // Replaces the current state's stencil.
    virtual HRESULT SetStencil(const RCPtr<LStencil>& stencil);
    // Pushes the context. "Runtime Error" "Render context is NULL" for a null one, "Render
    // context reentered." for one already on the stack; the stack is unchanged then.
    virtual HRESULT RenderStart(const RCPtr<LRenderContextInfo>& context);
    // Pops it. "Runtime Error" "RenderFinish context does not match RenderStart context"
    // unless it is the innermost context; the stack is unchanged then.
    virtual HRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context);

    // Drawing; nothing for empty input. One line of text anchored at the position.
    virtual void DrawText(const StringW& text, const RCPtr<LFont>& font, const PointT<int32_t>& position,
                          const ColorRGBA& color) = 0;
    virtual void DrawRect(const RectT<int32_t>& rect, const ColorRGBA& color, float lineWidth) = 0;
    // Blends the colour over the rectangle; without blending its pixels are replaced.
    virtual void FillRect(const RectT<int32_t>& rect, const ColorRGBA& color, bool blend) = 0;
    // FillRect (blending) when the fill colour's alpha is above 0, then DrawRect when the frame
    // colour's alpha is.
    virtual void DrawFilledRect(const RectT<int32_t>& rect, const ColorRGBA& fill, const ColorRGBA& frame,
                                float frameWidth);
    // Each rectangle scaled by the list's scale, moved by the offset, filled with its colour
    // (blending), the last one first.
    virtual void DrawColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool cache) = 0;
    virtual void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorRGBA& color, float width) = 0;
    // The polyline family: each point p lands at offset + scale·p; the line width is the
    // polyline's. With `cache` false the shape prepared for the call is not kept. DrawLines
    // takes the points two at a time as separate segments; DrawPolyline joins them in order;
    // DrawPolygon outlines the closed polygon; FillPolygon fills it.
    virtual void DrawLines(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                           const PointT<float>& scale, bool cache) = 0;
    virtual void DrawPolyline(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                              const PointT<float>& scale, bool cache) = 0;
    virtual void DrawPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool cache) = 0;
    virtual void FillPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool cache) = 0;
    // The bitmap's image into the destination by resize type (kResize...).
    virtual void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int32_t>& destination, int32_t resizeType) = 0;
    // The source rectangle of an offscreen context's picture, 1:1 at the destination point of
    // the current context. 0; E_INVALIDARG when the source is not an offscreen context of this
    // back-end; E_FAIL when the copy failed.
    virtual HRESULT CopyFromRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int32_t>& destination,
                                          const RectT<int32_t>& sourceRect) = 0;
    // Redraws an offscreen context's own picture into itself moved by the offset. 0;
    // E_INVALIDARG when the context is not an offscreen context of this back-end; E_FAIL when
    // drawing failed.
    virtual HRESULT ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int32_t>& offset) = 0;

    // PushState, then moves the origin by the offset rounded to whole pixels, keeping the clip
    // on the same pixels.
    virtual void PushTranslation(const PointT<double>& offset);
    // PushState, then narrows the clip and moves the origin to the placement: relative, the
    // clip becomes the intersection of placement, clip and the current clip (empty when they
    // do not meet) and the origin moves by the placement's position; else the clip becomes
    // `clip` and the origin moves to the placement's position. The clip is snapped out to whole
    // pixels. A stencil is installed in the state; a second one while the first is in use is
    // a fresh stencil of its size instead.
    virtual void PushClipRect(const RectT<double>& placement, const RectT<double>& clip, const RCPtr<LStencil>& stencil,
                              bool relative);
    // Saves a copy of the current state.
    virtual void PushState();
    // Restores the last saved state: origin (through Translate), alpha, clip (through
    // SetClipRect), stencil and stencil-in-use; nothing when none is saved.
    virtual void PopState();
    virtual void SetClipRect(const RectT<double>& clip);
    // Adds the offset to the origin.
    virtual void Translate(const PointT<double>& offset);

    // The innermost context, null outside every pass.
    LRenderContextInfo* GetCurrentContext() const;
    uint32_t GetContextCount() const { return mContexts.GetCount(); }

protected:
    // Releases every context still on the stack.
    ~LRenderer() override;

    RCPtrArray<LRenderContextInfo> mContexts; // the last is the current context
};
}
