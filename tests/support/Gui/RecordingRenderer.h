#pragma once
// A renderer for control tests: it draws nothing and writes down every call with its
// arguments, text calls included, so that a test reads back what a control drew and where.
// The state operations also do what the interface's own ones do (contexts, origin, clip), so
// drawing code sees a real renderer; calls they make of each other are not written down, only
// the caller's.
#include "ZIZizuzorir/Renderer/Renderer.h"

#include <string>
#include <vector>

namespace TestSupport::Gui
{
// One call. Fields an operation does not have stay at their defaults.
struct RenderCall
{
    std::string Operation; // the operation's name, "FillRect", "DrawText", ...
    VX::StringW Text;      // DrawText
    const VX::LFont* Font = nullptr;
    VX::RectT<double> Rect;                 // the rectangle, placement, viewport or source rectangle
    VX::RectT<double> Clip;                 // PushClipRect's clip
    VX::PointT<double> Point;               // position, offset, the line's start or the destination
    VX::PointT<double> Other;               // the line's end, the polyline family's scale
    VX::ColorRGBA Color;                    // the colour, the fill colour
    VX::ColorRGBA Frame;                    // DrawFilledRect's frame colour
    float Width = 0;                        // line or frame width
    bool Flag = false;                      // blend, cache, relative, offscreen
    int32_t Value = 0;                      // resize type
    std::vector<VX::PointT<double>> Points; // polyline points; colour-list rectangles' corners
    const void* Object = nullptr;           // the bitmap, context or stencil
    VX::PointT<double> Origin;              // the current origin when the call was made
};

class LRecordingRenderer : public VX::LRenderer
{
public:
    // Reports `type` as its renderer type.
    explicit LRecordingRenderer(int32_t type = 1) : mType(type) {}

    // What was recorded, of the one operation only (all when empty), and forgets it all.
    std::vector<RenderCall> Take(const std::string& only = {});
    const std::vector<RenderCall>& All() const { return mCalls; }
    // The texts of the DrawText calls, in order.
    std::vector<VX::StringW> Texts() const;

    HRESULT GetFontMetrics(const VX::RCPtr<VX::LFont>& font, int32_t& height, int32_t& ascent,
                           int32_t& descent) override;
    void MeasureText(VX::RectT<float>& bounds, const VX::StringW& text, const VX::RCPtr<VX::LFont>& font) override;
    int32_t GetType() const override { return mType; }
    HRESULT InitRenderContextInfo(const VX::RectT<int32_t>& viewport, HWND window, bool offscreen,
                                  VX::RCPtr<VX::LRenderContextInfo>& context) override;
    HRESULT SetViewport(const VX::RectT<int32_t>& viewport) override;
    HRESULT SetStencil(const VX::RCPtr<VX::LStencil>& stencil) override;
    HRESULT RenderStart(const VX::RCPtr<VX::LRenderContextInfo>& context) override;
    HRESULT RenderFinish(const VX::RCPtr<VX::LRenderContextInfo>& context) override;
    void DrawText(const VX::StringW& text, const VX::RCPtr<VX::LFont>& font, const VX::PointT<int32_t>& position,
                  const VX::ColorRGBA& color) override;
    void DrawRect(const VX::RectT<int32_t>& rect, const VX::ColorRGBA& color, float lineWidth) override;
    void FillRect(const VX::RectT<int32_t>& rect, const VX::ColorRGBA& color, bool blend) override;
    void DrawFilledRect(const VX::RectT<int32_t>& rect, const VX::ColorRGBA& fill, const VX::ColorRGBA& frame,
                        float frameWidth) override;
    void DrawColorRectList(VX::ColorRectListT<float>& list, const VX::PointT<double>& offset, bool cache) override;
    void DrawLine(const VX::PointT<float>& from, const VX::PointT<float>& to, const VX::ColorRGBA& color,
                  float width) override;
    void DrawLines(VX::PolylineT<float>& polyline, const VX::ColorRGBA& color, const VX::PointT<float>& offset,
                   const VX::PointT<float>& scale, bool cache) override;
    void DrawPolyline(VX::PolylineT<float>& polyline, const VX::ColorRGBA& color, const VX::PointT<float>& offset,
                      const VX::PointT<float>& scale, bool cache) override;
    void DrawPolygon(VX::PolylineT<float>& polyline, const VX::ColorRGBA& color, const VX::PointT<float>& offset,
                     const VX::PointT<float>& scale, bool cache) override;
    void FillPolygon(VX::PolylineT<float>& polyline, const VX::ColorRGBA& color, const VX::PointT<float>& offset,
                     const VX::PointT<float>& scale, bool cache) override;
    void DrawBitmap(const VX::RCPtr<VX::LBitmap>& bitmap, const VX::RectT<int32_t>& destination,
                    int32_t resizeType) override;
    // 0 for a source context of this renderer's making; E_INVALIDARG otherwise.
    HRESULT CopyFromRenderContext(const VX::RCPtr<VX::LRenderContextInfo>& source,
                                  const VX::PointT<int32_t>& destination,
                                  const VX::RectT<int32_t>& sourceRect) override;
    HRESULT ScrollRenderContext(const VX::RCPtr<VX::LRenderContextInfo>& context,
                                const VX::PointT<int32_t>& offset) override;
    void PushTranslation(const VX::PointT<double>& offset) override;
    void PushClipRect(const VX::RectT<double>& placement, const VX::RectT<double>& clip,
                      const VX::RCPtr<VX::LStencil>& stencil, bool relative) override;
    void PushState() override;
    void PopState() override;
    void SetClipRect(const VX::RectT<double>& clip) override;
    void Translate(const VX::PointT<double>& offset) override;

private:
    // A call of the caller's is written down; calls made while one is running are not.
    class Scope;
    RenderCall* Record(const char* operation);
    void RecordPolyline(const char* operation, const VX::PolylineT<float>& polyline, const VX::ColorRGBA& color,
                        const VX::PointT<float>& offset, const VX::PointT<float>& scale, bool cache);

    int32_t mType;
    int mDepth = 0;
    std::vector<RenderCall> mCalls;
};
}
