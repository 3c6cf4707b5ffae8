#pragma once
// VX::LD3D9Renderer, renderer type 2: the full interface, drawing nothing. It makes contexts,
// opens no pass (RenderStart and RenderFinish do nothing, so the state operations find no
// context and do nothing either), measures every text as empty and answers E_NOTIMPL between
// contexts. A window can run with it without failing.
#include "ZIZizuzorir/Renderer/Renderer.h"

namespace VX
{
class LD3D9RenderContextInfo : public LRenderContextInfo
{
public:
    using LRenderContextInfo::LRenderContextInfo;
    // 0 by 0.
    PointT<int32_t> GetMaxTextureSize() const override;
};

class LD3D9Renderer : public LRenderer
{
public:
    // Zeros in all three, so that callers never read what their variables held before. 0.
    HRESULT GetFontMetrics(const RCPtr<LFont>& font, int32_t& height, int32_t& ascent, int32_t& descent) override;
    // (0, 0, 0, 0).
    void MeasureText(RectT<float>& bounds, const StringW& text, const RCPtr<LFont>& font) override;
    int32_t GetType() const override { return 2; }
    HRESULT InitRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                  RCPtr<LRenderContextInfo>& context) override;
    // 0, and nothing else: no error for any context.
    HRESULT RenderStart(const RCPtr<LRenderContextInfo>& context) override;
    HRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context) override;
    void DrawText(const StringW& text, const RCPtr<LFont>& font, const PointT<int32_t>& position,
                  const ColorRGBA& color) override;
    void DrawRect(const RectT<int32_t>& rect, const ColorRGBA& color, float lineWidth) override;
    void FillRect(const RectT<int32_t>& rect, const ColorRGBA& color, bool blend) override;
    void DrawColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool cache) override;
    void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorRGBA& color, float width) override;
    void DrawLines(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                   const PointT<float>& scale, bool cache) override;
    void DrawPolyline(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                      const PointT<float>& scale, bool cache) override;
    void DrawPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                     const PointT<float>& scale, bool cache) override;
    void FillPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                     const PointT<float>& scale, bool cache) override;
    void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int32_t>& destination, int32_t resizeType) override;
    // E_NOTIMPL.
    HRESULT CopyFromRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int32_t>& destination,
                                  const RectT<int32_t>& sourceRect) override;
    HRESULT ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int32_t>& offset) override;
};
}
