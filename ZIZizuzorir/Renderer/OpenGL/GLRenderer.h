#pragma once
// VX::LGLRenderer, renderer type 0: draws with OpenGL through one rendering context, made for
// the window the renderer is made with and shared by every context of the renderer, so that
// textures, display lists and glyph atlases are made once. A pass makes the rendering context
// current on its context (a window's framebuffer picture, or an offscreen context's own),
// with (0, 0) at the top-left pixel and y downwards; a window's pass ends by showing its
// picture and releasing the rendering context, an offscreen one's by flushing, and an inner
// pass gives the outer one its context, viewport and scissor box back.
//
// Polylines, polygons and colour-rectangle lists are recorded into display lists, one per shape
// and operation, rebuilt when the shape reports a change; bitmaps become textures of their
// source image, shared by every bitmap cut from it; text is drawn by the font renderer through
// its glyph renderer's atlases. The caches are purged at the end of an outermost pass at most
// once per 300000 ms of the application clock. GUI thread only, no locks.
#include "ZIZizuzorir/Renderer/FontRenderer/FontRenderer.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLDisplayList.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLRenderContextInfo.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLTexture.h"
#include "ZIZizuzorir/Renderer/PurgableObjectCache.h"
#include "ZIZizuzorir/Renderer/Renderer.h"

#include <memory>

namespace VX
{
class LGLRenderer : public LRenderer
{
public:
    using ListCache =
        PurgableObjectCache<LGLDisplayList, intptr_t, intptr_t, GetSelf<intptr_t>, 8, GetBits<8, 4, intptr_t>>;
    using TextureCache =
        PurgableObjectCache<LGLTexture, intptr_t, intptr_t, GetSelf<intptr_t>, 8, GetBits<8, 4, intptr_t>>;

    static constexpr uint32_t kPurgeInterval = 300000;

    // Chooses the pixel format on the window's device context and makes the rendering context.
    // A failure is reported as a warning on the debug output and raised as "Runtime Error".
    LGLRenderer(const RCPtr<LFontRenderer>& fontRenderer, HWND window);
    // Whether OpenGL draws on the screen: a pixel format the renderer draws with is offered, a
    // context of it is made and made current, and it draws into a framebuffer object. False on
    // a display without GLX, or whose GLX refuses the context or cannot draw with it, where the
    // renderer would fail or show nothing.
    static bool IsAvailable();

    // E_FAIL, all three 0, without a font renderer.
    HRESULT GetFontMetrics(const RCPtr<LFont>& font, int32_t& height, int32_t& ascent, int32_t& descent) override;
    void MeasureText(RectT<float>& bounds, const StringW& text, const RCPtr<LFont>& font) override;
    int32_t GetType() const override { return 0; }
    HRESULT InitRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                  RCPtr<LRenderContextInfo>& context) override;
    HRESULT SetViewport(const RectT<int32_t>& viewport) override;
    HRESULT RenderStart(const RCPtr<LRenderContextInfo>& context) override;
    HRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context) override;
    void DrawText(const StringW& text, const RCPtr<LFont>& font, const PointT<int32_t>& position,
                  const ColorRGBA& color) override;
    void DrawRect(const RectT<int32_t>& rect, const ColorRGBA& color, float lineWidth) override;
    // Without blending the rectangle's pixels (moved by the origin, not clipped) take the colour.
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
    // "Failed Result" for a null bitmap. Aspect fit (3) is drawn as the GDI+ renderer draws it;
    // any other unknown type raises "Logic Error" unless the bitmap has the destination's size.
    void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int32_t>& destination, int32_t resizeType) override;
    HRESULT CopyFromRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int32_t>& destination,
                                  const RectT<int32_t>& sourceRect) override;
    HRESULT ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int32_t>& offset) override;
    void SetClipRect(const RectT<double>& clip) override;
    void Translate(const PointT<double>& offset) override;

    // The scissor box of a rectangle in frame pixels: clipped to the viewport's left and bottom;
    // an empty one is the 1 × 1 box just right of the viewport. Edges beyond ±2^30 are taken at
    // ±2^30, so an unbounded clip covers the whole viewport.
    static void ScissorBox(const RectT<double>& rect, int32_t viewportWidth, int32_t viewportHeight, GLint box[4]);
    // Whether the extension string names the extension: a name without spaces, whole.
    static bool ExtensionListed(const char* extensions, const char* name);
    // Whether the WGL extension is supported on the device context.
    static bool IsWGLExtensionSupported(HDC deviceContext, const char* name);
    // Whether the outermost pass ending at `now` purges, the last purge at `lastPurge`.
    static bool PurgeDue(uint32_t now, uint32_t lastPurge) { return now - lastPurge > kPurgeInterval; }

    // For inspection.
    HGLRC GetRenderingContext() const { return *mContext; }
    const RCPtr<LFontRenderer>& GetFontRenderer() const { return mFontRenderer; }
    ListCache& GetFillCache() { return mFillCache; }
    ListCache& GetOutlineCache() { return mOutlineCache; }
    ListCache& GetLinesCache() { return mLinesCache; }
    ListCache& GetStripCache() { return mStripCache; }
    ListCache& GetRectListCache() { return mRectListCache; }
    TextureCache& GetTextureCache() { return mTextureCache; }
    uint32_t GetLastPurge() const { return mLastPurge; }
    bool IsDoubleBuffered() const { return mDoubleBuffered; }
    bool HasSwapCopy() const { return mSwapCopy; }

protected:
    // Releases the rendering context, deletes it and the caches.
    ~LGLRenderer() override;

private:
    using Shape = PolylineForm;

    // The message of a failure (its text and the driver advice) on the debug output, then
    // "Runtime Error" with it.
    [[noreturn]] void Fail(const WCHAR* messageId, const char* function, int line);
    // Makes the rendering context current on the context and binds its picture.
    void MakeCurrent(LGLRenderContextInfo& context);
    LGLRenderContextInfo* CurrentGLContext() const;
    // The scissor box of the rectangle moved by the current translation.
    void ApplyScissor(const RectT<double>& rect);
    void DrawShape(Shape shape, PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                   const PointT<float>& scale, bool cache);
    void IssueShape(Shape shape, const PolylineT<float>& polyline);
    // A shape's list in `own` under `key`: with `cache`, replayed when present and not
    // `changed` (true), else made and started in `recording`; without, the key's list dropped.
    // False: the caller issues the shape.
    static bool ReplayOrRecord(ListCache& own, intptr_t key, bool changed, bool cache,
                               RCPtr<LGLDisplayList>& recording);
    // Ends the recording started by ReplayOrRecord, if any, and replays it once.
    static void EndRecording(const RCPtr<LGLDisplayList>& recording);

    RCPtr<LFontRenderer> mFontRenderer;
    HWND mWindow = nullptr;
    bool mDoubleBuffered = true;
    bool mSwapCopy = true;
    uint32_t mLastPurge = 0;
    ListCache mFillCache{256};
    ListCache mOutlineCache{256};
    ListCache mLinesCache{256};
    ListCache mStripCache{256};
    ListCache mRectListCache{256};
    TextureCache mTextureCache{64};
    // Shared with the contexts, which delete their pictures in it while it lives.
    std::shared_ptr<HGLRC> mContext = std::make_shared<HGLRC>(nullptr);
    PIXELFORMATDESCRIPTOR mPixelFormatDescriptor{};
    int mPixelFormat = 0;
};
}
