/*
 * Fills in the renderer interface without producing any pixels. Queries overwrite their outputs
 * with zeros, draw calls have empty bodies, and InitRenderContextInfo is the one method that
 * creates an object. The frame calls report success without looking at their context.
 */
#include "ZIZizuzorir/Renderer/D3D9Renderer.h"

namespace VX
{
PointT<int32_t> LD3D9RenderContextInfo::GetMaxTextureSize() const
{
    return {0, 0};
}

HRESULT LD3D9Renderer::GetFontMetrics(const RCPtr<LFont>&, int32_t& height, int32_t& ascent, int32_t& descent)
{
    // A height of 0 counts as measured for LFont::EnsureMetrics, so a font measured here keeps its
    // zeros and is not asked about again.
    height = ascent = descent = 0;
    return S_OK;
}

void LD3D9Renderer::MeasureText(RectT<float>& bounds, const StringW&, const RCPtr<LFont>&)
{
    bounds = {};
}

HRESULT LD3D9Renderer::InitRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                             RCPtr<LRenderContextInfo>& context)
{
    context = new LD3D9RenderContextInfo(viewport, window, offscreen);
    return S_OK;
}

HRESULT LD3D9Renderer::RenderStart(const RCPtr<LRenderContextInfo>&)
{
    return S_OK;
}

HRESULT LD3D9Renderer::RenderFinish(const RCPtr<LRenderContextInfo>&)
{
    return S_OK;
}

// None of the draw calls reads its arguments: a null font or bitmap is accepted, and the lists
// taken by non-const reference come back unchanged, whatever `cache` says.
void LD3D9Renderer::DrawText(const StringW&, const RCPtr<LFont>&, const PointT<int32_t>&, const ColorRGBA&) {}
void LD3D9Renderer::DrawRect(const RectT<int32_t>&, const ColorRGBA&, float) {}
void LD3D9Renderer::FillRect(const RectT<int32_t>&, const ColorRGBA&, bool) {}
void LD3D9Renderer::DrawColorRectList(ColorRectListT<float>&, const PointT<double>&, bool) {}
void LD3D9Renderer::DrawLine(const PointT<float>&, const PointT<float>&, const ColorRGBA&, float) {}
void LD3D9Renderer::DrawLines(PolylineT<float>&, const ColorRGBA&, const PointT<float>&, const PointT<float>&, bool) {}
void LD3D9Renderer::DrawPolyline(PolylineT<float>&, const ColorRGBA&, const PointT<float>&, const PointT<float>&, bool)
{
}
void LD3D9Renderer::DrawPolygon(PolylineT<float>&, const ColorRGBA&, const PointT<float>&, const PointT<float>&, bool)
{
}
void LD3D9Renderer::FillPolygon(PolylineT<float>&, const ColorRGBA&, const PointT<float>&, const PointT<float>&, bool)
{
}
void LD3D9Renderer::DrawBitmap(const RCPtr<LBitmap>&, const RectT<int32_t>&, int32_t) {}

HRESULT LD3D9Renderer::CopyFromRenderContext(const RCPtr<LRenderContextInfo>&, const PointT<int32_t>&,
                                             const RectT<int32_t>&)
{
    // A failure code, since no pixels are copied and a caller told S_OK would count on them.
    return E_NOTIMPL;
}

HRESULT LD3D9Renderer::ScrollRenderContext(const RCPtr<LRenderContextInfo>&, const PointT<int32_t>&)
{
    return E_NOTIMPL;
}
}
