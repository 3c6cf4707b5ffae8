/*
 * Stands in for a renderer by turning each call into a RenderCall that tests read back later.
 * Every recorded operation opens a Scope, which yields a record only for the outermost call, and
 * then fills in the fields that apply. Drawing operations stop there, while state operations go on
 * to the base class so that contexts, origin and clip behave as usual. The records gather in one
 * list, in call order, until Take empties it.
 */
#include "tests/support/Gui/RecordingRenderer.h"

using namespace VX;

namespace TestSupport::Gui
{
namespace
{
// Adds no state of its own; its type is what the copy and scroll operations check to recognise a
// context made by a recording renderer.
class RecordingContext : public LRenderContextInfo
{
public:
    using LRenderContextInfo::LRenderContextInfo;
    // A fixed limit, as there is no graphics device to ask.
    PointT<int32_t> GetMaxTextureSize() const override { return {4096, 4096}; }
};

// Records keep all coordinates as double, which holds every float and every 32-bit integer
// exactly, so tests can compare with the values passed.
PointT<double> Widened(const PointT<float>& point)
{
    return {double(point.x), double(point.y)};
}

PointT<double> Widened(const PointT<int32_t>& point)
{
    return {double(point.x), double(point.y)};
}
}

// Tells a caller's call from one made while another is running. The depth is shared through the
// renderer: if a base operation calls a second overridden one, the inner Scope sees depth 1 and
// gives no record. It must be opened before the base class is called and live until the function
// returns.
class LRecordingRenderer::Scope
{
public:
    // The depth is tested before it is raised, so only a call entered at depth 0 is the outer one.
    explicit Scope(LRecordingRenderer& renderer) : mRenderer(renderer), mOuter(renderer.mDepth++ == 0) {}
    ~Scope() { --mRenderer.mDepth; }
    // The new record of the call, or null when another recorded call is making it.
    RenderCall* Call(const char* operation) { return mOuter ? mRenderer.Record(operation) : nullptr; }

private:
    LRecordingRenderer& mRenderer;
    bool mOuter;
};

// Appends a record and returns a pointer into mCalls. The pointer holds only until the list next
// grows or is emptied, so callers fill the record at once and do not keep it.
RenderCall* LRecordingRenderer::Record(const char* operation)
{
    RenderCall& call = mCalls.emplace_back();
    call.Operation = operation;
    // With no current context, the origin stays at its default.
    if (LRenderContextInfo* context = GetCurrentContext())
        call.Origin = context->mState.mOrigin;
    return &call;
}

std::vector<RenderCall> LRecordingRenderer::Take(const std::string& only)
{
    std::vector<RenderCall> taken;
    // Matching records are moved out in call order. The others are dropped by the clear below, so
    // a test that needs two operations must take everything at once.
    for (RenderCall& call : mCalls)
        if (only.empty() || call.Operation == only)
            taken.push_back(std::move(call));
    mCalls.clear();
    return taken;
}

std::vector<StringW> LRecordingRenderer::Texts() const
{
    // Unlike Take, this leaves the records in place.
    std::vector<StringW> texts;
    for (const RenderCall& call : mCalls)
        if (call.Operation == "DrawText")
            texts.push_back(call.Text);
    return texts;
}

HRESULT LRecordingRenderer::GetFontMetrics(const RCPtr<LFont>& font, int32_t& height, int32_t& ascent, int32_t& descent)
{
    Scope scope(*this);
    // Only the address is kept, with no reference to the font: the record does not keep the font
    // alive, and the pointer is good for comparing while the test holds it.
    if (RenderCall* call = scope.Call("GetFontMetrics"))
        call->Font = font.Get();
    // Every font measures zero, so layouts that depend on text do not vary with the fonts
    // installed.
    height = ascent = descent = 0;
    return S_OK;
}

void LRecordingRenderer::MeasureText(RectT<float>& bounds, const StringW& text, const RCPtr<LFont>& font)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("MeasureText"))
    {
        call->Text = text;
        call->Font = font.Get();
    }
    // Text has an empty box whatever its length; the caller still gets a defined result.
    bounds = {};
}

HRESULT LRecordingRenderer::InitRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                                  RCPtr<LRenderContextInfo>& context)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("InitRenderContextInfo"))
    {
        call->Rect = viewport.ToDouble();
        call->Flag = offscreen;
    }
    // Made outside the record's branch, because a nested call needs its context as well.
    context = new RecordingContext(viewport, window, offscreen);
    return S_OK;
}

HRESULT LRecordingRenderer::SetViewport(const RectT<int32_t>& viewport)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("SetViewport"))
        call->Rect = viewport.ToDouble();
    // As in the other state operations, the record is made before the base call, so its origin is
    // the one in force before the change.
    return LRenderer::SetViewport(viewport);
}

HRESULT LRecordingRenderer::SetStencil(const RCPtr<LStencil>& stencil)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("SetStencil"))
        call->Object = stencil.Get();
    return LRenderer::SetStencil(stencil);
}

HRESULT LRecordingRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("RenderStart"))
        call->Object = context.Get();
    // The base class does the actual start. The recorded origin comes from whichever context was
    // current before it.
    return LRenderer::RenderStart(context);
}

HRESULT LRecordingRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("RenderFinish"))
        call->Object = context.Get();
    // Recorded first, so the origin is read before the base class finishes with the context.
    return LRenderer::RenderFinish(context);
}

void LRecordingRenderer::DrawText(const StringW& text, const RCPtr<LFont>& font, const PointT<int32_t>& position,
                                  const ColorRGBA& color)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("DrawText"))
    {
        call->Text = text;
        call->Font = font.Get();
        // The position is stored as passed, without the origin, which is in the record's own
        // field.
        call->Point = Widened(position);
        call->Color = color;
    }
}

void LRecordingRenderer::DrawRect(const RectT<int32_t>& rect, const ColorRGBA& color, float lineWidth)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("DrawRect"))
    {
        call->Rect = rect.ToDouble();
        call->Color = color;
        call->Width = lineWidth;
    }
}

void LRecordingRenderer::FillRect(const RectT<int32_t>& rect, const ColorRGBA& color, bool blend)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("FillRect"))
    {
        call->Rect = rect.ToDouble();
        call->Color = color;
        // The same flag field means blend here, cache for polylines and colour lists, and
        // offscreen for a new context; the operation name tells which.
        call->Flag = blend;
    }
}

void LRecordingRenderer::DrawFilledRect(const RectT<int32_t>& rect, const ColorRGBA& fill, const ColorRGBA& frame,
                                        float frameWidth)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("DrawFilledRect"))
    {
        call->Rect = rect.ToDouble();
        // The fill takes the main colour field, so a test reads it the same way as for FillRect;
        // the frame has a field of its own.
        call->Color = fill;
        call->Frame = frame;
        call->Width = frameWidth;
    }
}

void LRecordingRenderer::DrawColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool cache)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("DrawColorRectList"))
    {
        call->Point = offset;
        call->Other = Widened(list.GetScale());
        call->Flag = cache;
        // Each entry becomes two points, its top left and bottom right corners: x 2, y 3, width 4,
        // height 5 gives (2, 3) and (6, 8). Entry i is therefore at points 2i and 2i + 1. Scale
        // and offset are recorded beside the points, not applied to them, and the entries' colours
        // are not kept.
        for (uint32_t i = 0; i < list.GetCount(); ++i)
        {
            const RectT<float>& rect = list.GetEntry(i).rect;
            call->Points.push_back({double(rect.x), double(rect.y)});
            call->Points.push_back({double(rect.x + rect.width), double(rect.y + rect.height)});
        }
    }
}

void LRecordingRenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorRGBA& color,
                                  float width)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("DrawLine"))
    {
        call->Point = Widened(from);
        call->Other = Widened(to);
        call->Color = color;
        call->Width = width;
    }
}

// Shared by the four polyline operations, which differ only in the name recorded. The points are
// copied, so later changes to the polyline do not alter the record.
void LRecordingRenderer::RecordPolyline(const char* operation, const PolylineT<float>& polyline, const ColorRGBA& color,
                                        const PointT<float>& offset, const PointT<float>& scale, bool cache)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call(operation))
    {
        // Offset and scale are kept apart from the points, which stay in the polyline's own
        // coordinates.
        call->Point = Widened(offset);
        call->Other = Widened(scale);
        call->Color = color;
        call->Width = polyline.GetLineWidth();
        call->Flag = cache;
        // Identifies which polyline was drawn; as a bare address it must not be followed once the
        // polyline is gone.
        call->Object = &polyline;
        for (uint32_t i = 0; i < polyline.GetCount(); ++i)
            call->Points.push_back(Widened(polyline.GetPoint(i)));
    }
}

void LRecordingRenderer::DrawLines(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                                   const PointT<float>& scale, bool cache)
{
    RecordPolyline("DrawLines", polyline, color, offset, scale, cache);
}

void LRecordingRenderer::DrawPolyline(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                                      const PointT<float>& scale, bool cache)
{
    RecordPolyline("DrawPolyline", polyline, color, offset, scale, cache);
}

void LRecordingRenderer::DrawPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                                     const PointT<float>& scale, bool cache)
{
    RecordPolyline("DrawPolygon", polyline, color, offset, scale, cache);
}

void LRecordingRenderer::FillPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                                     const PointT<float>& scale, bool cache)
{
    RecordPolyline("FillPolygon", polyline, color, offset, scale, cache);
}

void LRecordingRenderer::DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int32_t>& destination, int32_t resizeType)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("DrawBitmap"))
    {
        // An address for comparison only; the record holds no reference to the bitmap.
        call->Object = bitmap.Get();
        call->Rect = destination.ToDouble();
        call->Value = resizeType;
    }
}

HRESULT LRecordingRenderer::CopyFromRenderContext(const RCPtr<LRenderContextInfo>& source,
                                                  const PointT<int32_t>& destination, const RectT<int32_t>& sourceRect)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("CopyFromRenderContext"))
    {
        call->Object = source.Get();
        call->Point = Widened(destination);
        call->Rect = sourceRect.ToDouble();
    }
    // The call is recorded even when it is refused. A null source fails the cast too and gives
    // E_INVALIDARG. No pixels are copied.
    return dynamic_cast<RecordingContext*>(source.Get()) ? S_OK : E_INVALIDARG;
}

HRESULT LRecordingRenderer::ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int32_t>& offset)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("ScrollRenderContext"))
    {
        call->Object = context.Get();
        call->Point = Widened(offset);
    }
    // The same test as for copying: only a recording context is accepted, and nothing is moved.
    return dynamic_cast<RecordingContext*>(context.Get()) ? S_OK : E_INVALIDARG;
}

void LRecordingRenderer::PushTranslation(const PointT<double>& offset)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("PushTranslation"))
        call->Point = offset;
    // The base class applies the offset after the record is made: the record shows the origin
    // before this translation, and later calls show the one after it.
    LRenderer::PushTranslation(offset);
}

void LRecordingRenderer::PushClipRect(const RectT<double>& placement, const RectT<double>& clip,
                                      const RCPtr<LStencil>& stencil, bool relative)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("PushClipRect"))
    {
        call->Rect = placement;
        call->Clip = clip;
        call->Object = stencil.Get();
        call->Flag = relative;
    }
    // Runs inside the Scope, so any recorded operation the base class uses to do this leaves no
    // record of its own.
    LRenderer::PushClipRect(placement, clip, stencil, relative);
}

void LRecordingRenderer::PushState()
{
    Scope scope(*this);
    // There are no arguments to store, so the returned record is left as it is; the name and
    // origin are enough.
    scope.Call("PushState");
    LRenderer::PushState();
}

void LRecordingRenderer::PopState()
{
    Scope scope(*this);
    // Recorded before the state is restored, so the origin is still that of the state being left.
    scope.Call("PopState");
    LRenderer::PopState();
}

void LRecordingRenderer::SetClipRect(const RectT<double>& clip)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("SetClipRect"))
        call->Rect = clip;
    // The base class must still get the clip, or drawing code that reads it back would see an old
    // one.
    LRenderer::SetClipRect(clip);
}

void LRecordingRenderer::Translate(const PointT<double>& offset)
{
    Scope scope(*this);
    if (RenderCall* call = scope.Call("Translate"))
        call->Point = offset;
    LRenderer::Translate(offset);
}
}
