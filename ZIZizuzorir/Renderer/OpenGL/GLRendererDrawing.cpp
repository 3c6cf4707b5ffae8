// The OpenGL back-end's drawing: text, rectangles, lines and polygons with their display lists,
// and bitmaps with their textures.
#include "ZIZizuzorir/Renderer/OpenGL/GLPolygon.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLRenderer.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
void SetColor(const ColorRGBA& color)
{
    glColor4f(color.red, color.green, color.blue, color.alpha);
}

// The part of the drawing plane (before the model-view translation) that can reach the current
// picture: the scissor box within the viewport, a pixel wider on every side for a translation
// that is not whole. Left and top inside, right and bottom outside.
struct VisibleArea
{
    int64_t left, top, right, bottom;
};

VisibleArea Visible()
{
    GLint viewport[4], box[4];
    GLfloat model[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_MODELVIEW_MATRIX, model);
    int64_t x0 = viewport[0], x1 = int64_t(viewport[0]) + viewport[2];
    int64_t y0 = viewport[1], y1 = int64_t(viewport[1]) + viewport[3];
    if (glIsEnabled(GL_SCISSOR_TEST))
    {
        glGetIntegerv(GL_SCISSOR_BOX, box);
        x0 = std::max<int64_t>(x0, box[0]);
        x1 = std::min<int64_t>(x1, int64_t(box[0]) + box[2]);
        y0 = std::max<int64_t>(y0, box[1]);
        y1 = std::min<int64_t>(y1, int64_t(box[1]) + box[3]);
    }
    // Window rows count up from the bottom of the viewport, the plane's y down from its top.
    int64_t top = int64_t(viewport[1]) + viewport[3];
    auto tx = int64_t(std::floor(model[12])), ty = int64_t(std::floor(model[13]));
    return {x0 - viewport[0] - tx - 1, top - y1 - ty - 1, x1 - viewport[0] - tx + 1, top - y0 - ty + 1};
}

// Where the first tile reaching `from` starts, the tiles laid from `start` in steps of `step`.
int64_t FirstTile(int64_t start, int64_t step, int64_t from)
{
    return from <= start ? start : start + (from - start) / step * step;
}

// A rectangle with a negative width or height turned over to a positive one.
RectT<double> Normalised(const RectT<int32_t>& rect)
{
    RectT<double> r{double(rect.x), double(rect.y), double(rect.width), double(rect.height)};
    if (r.width < 0)
    {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0)
    {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

// Lines run near pixel centres, as the GDI+ renderer draws them: a line at a whole coordinate
// covers the pixels after it, not half of each neighbour. Short of the centre itself, so that
// every segment takes its first pixel whichever way it goes. Fills keep their edges on pixel
// edges.
void ToPixelCentres()
{
    glTranslatef(0.375f, 0.375f, 0);
}

void Corners(const RectT<double>& r)
{
    glVertex2d(r.x, r.y);
    glVertex2d(r.x + r.width, r.y);
    glVertex2d(r.x + r.width, r.y + r.height);
    glVertex2d(r.x, r.y + r.height);
}
}

HRESULT LGLRenderer::GetFontMetrics(const RCPtr<LFont>& font, int32_t& height, int32_t& ascent, int32_t& descent)
{
    if (!mFontRenderer)
    {
        height = ascent = descent = 0;
        return E_FAIL;
    }
    return mFontRenderer->GetFontMetrics(font, height, ascent, descent);
}

void LGLRenderer::MeasureText(RectT<float>& bounds, const StringW& text, const RCPtr<LFont>& font)
{
    bounds = mFontRenderer ? mFontRenderer->MeasureText(text, font) : RectT<float>{};
}

void LGLRenderer::DrawText(const StringW& text, const RCPtr<LFont>& font, const PointT<int32_t>& position,
                           const ColorRGBA& color)
{
    if (!mFontRenderer || text.IsEmpty())
        return;
    SetColor(color);
    Translate({double(position.x), double(position.y)});
    mFontRenderer->RenderString(text, font, mFontRenderer->GetGlyphRenderer(), 0, 0, LGlyphProcessor::RunDraw);
    Translate({-double(position.x), -double(position.y)});
}

void LGLRenderer::DrawRect(const RectT<int32_t>& rect, const ColorRGBA& color, float lineWidth)
{
    glLineWidth(lineWidth);
    SetColor(color);
    glDisable(GL_TEXTURE_2D);
    RectT<double> r = Normalised(rect);
    glPushMatrix();
    ToPixelCentres();
    glBegin(GL_LINE_STRIP);
    Corners(r);
    glVertex2d(r.x, r.y);
    glEnd();
    glPopMatrix();
}

void LGLRenderer::FillRect(const RectT<int32_t>& rect, const ColorRGBA& color, bool blend)
{
    if (blend)
    {
        SetColor(color);
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        Corners(Normalised(rect));
        glEnd();
        return;
    }
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    ApplyScissor({double(rect.x), double(rect.y), double(rect.width), double(rect.height)});
    glClearColor(color.red, color.green, color.blue, color.alpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    ApplyScissor(context->mState.mClipRect);
}

void LGLRenderer::DrawColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool cache)
{
    glPushMatrix();
    glTranslatef(float(offset.x), float(offset.y), 0);
    RCPtr<LGLDisplayList> recording;
    bool changed = cache && list.IsModified();
    if (cache)
        list.SetModified(false);
    if (ReplayOrRecord(mRectListCache, list.GetHandle(), changed, cache, recording))
    {
        glPopMatrix();
        return;
    }
    const PointT<float>& scale = list.GetScale();
    for (uint32_t i = list.GetCount(); i-- > 0;)
    {
        const ColorRectListT<float>::Entry& entry = list.GetEntry(i);
        RectT<int32_t> rect{RoundToPixel(double(scale.x * entry.rect.x)), RoundToPixel(double(scale.y * entry.rect.y)),
                            RoundToPixel(double(scale.x * entry.rect.width)),
                            RoundToPixel(double(scale.y * entry.rect.height))};
        FillRect(rect, ColorRGBA::FromARGB(entry.color), true);
    }
    EndRecording(recording);
    glPopMatrix();
}

bool LGLRenderer::ReplayOrRecord(ListCache& own, intptr_t key, bool changed, bool cache,
                                 RCPtr<LGLDisplayList>& recording)
{
    if (!cache)
    {
        own.Release(key);
        return false;
    }
    RCPtr<LGLDisplayList>& slot = own.Acquire(key, changed);
    if (slot)
    {
        slot->CallLists(0, 1);
        return true;
    }
    slot = LGLDisplayList::Create(1);
    recording = slot;
    recording->NewList(0);
    return false;
}

void LGLRenderer::EndRecording(const RCPtr<LGLDisplayList>& recording)
{
    if (!recording)
        return;
    recording->EndList();
    recording->CallLists(0, 1);
}

void LGLRenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorRGBA& color, float width)
{
    glLineWidth(width);
    SetColor(color);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    ToPixelCentres();
    glBegin(GL_LINES);
    glVertex2f(from.x, from.y);
    glVertex2f(to.x, to.y);
    glEnd();
    glPopMatrix();
}

void LGLRenderer::IssueShape(Shape shape, const PolylineT<float>& polyline)
{
    uint32_t count = polyline.GetCount();
    switch (shape)
    {
    case Shape::Lines:
    case Shape::Strip:
        glLineWidth(polyline.GetLineWidth());
        if (count == 0)
            return;
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, sizeof(PointT<float>), polyline.GetPoints());
        glDrawArrays(shape == Shape::Lines ? GL_LINES : GL_LINE_STRIP, 0,
                     GLsizei(shape == Shape::Lines ? count & ~1u : count));
        glDisableClientState(GL_VERTEX_ARRAY);
        return;
    case Shape::Outline:
        glBegin(GL_LINE_LOOP);
        for (uint32_t i = 0; i < count; ++i)
            glVertex2f(polyline.GetPoint(i).x, polyline.GetPoint(i).y);
        glEnd();
        return;
    case Shape::Fill:
        CGLPolygon().Fill(polyline);
        return;
    }
}

void LGLRenderer::DrawShape(Shape shape, PolylineT<float>& polyline, const ColorRGBA& color,
                            const PointT<float>& offset, const PointT<float>& scale, bool cache)
{
    ListCache& own = shape == Shape::Lines   ? mLinesCache
                     : shape == Shape::Strip ? mStripCache
                     : shape == Shape::Fill  ? mFillCache
                                             : mOutlineCache;
    intptr_t key = polyline.GetHandle();

    glPushMatrix();
    if (shape != Shape::Fill)
        ToPixelCentres();
    glTranslatef(offset.x, offset.y, 0);
    glScalef(scale.x, scale.y, 1);
    // Every shape draws untextured: an outline tinted by whatever texture is bound shows none.
    glDisable(GL_TEXTURE_2D);
    SetColor(color);
    if (shape == Shape::Outline)
        glLineWidth(polyline.GetLineWidth());

    RCPtr<LGLDisplayList> recording;
    // Only this form's flag is taken: the other forms' lists see the change when they are drawn.
    bool changed = cache && polyline.TakeModified(shape);
    if (ReplayOrRecord(own, key, changed, cache, recording))
    {
        glPopMatrix();
        return;
    }
    IssueShape(shape, polyline);
    EndRecording(recording);
    glPopMatrix();
}

void LGLRenderer::DrawLines(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                            const PointT<float>& scale, bool cache)
{
    DrawShape(Shape::Lines, polyline, color, offset, scale, cache);
}

void LGLRenderer::DrawPolyline(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                               const PointT<float>& scale, bool cache)
{
    DrawShape(Shape::Strip, polyline, color, offset, scale, cache);
}

void LGLRenderer::DrawPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                              const PointT<float>& scale, bool cache)
{
    DrawShape(Shape::Outline, polyline, color, offset, scale, cache);
}

void LGLRenderer::FillPolygon(PolylineT<float>& polyline, const ColorRGBA& color, const PointT<float>& offset,
                              const PointT<float>& scale, bool cache)
{
    DrawShape(Shape::Fill, polyline, color, offset, scale, cache);
}

void LGLRenderer::DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int32_t>& destination, int32_t resizeType)
{
    if (!bitmap)
        VX_THROW_IF_FAILED(E_INVALIDARG);
    const RectT<int32_t>& source = bitmap->GetRect();
    RCPtr<LGLTexture>& slot = mTextureCache.Acquire(reinterpret_cast<intptr_t>(bitmap->GetGdiplusBitmap()), false);
    if (!slot || slot->mName == LGLTexture::kNoName || !glIsTexture(slot->mName))
    {
        slot = new LGLTexture();
        slot->LoadBitmap(bitmap);
    }
    LGLTexture& texture = *slot;
    glColor4f(1, 1, 1, 1);
    if (destination.width == source.width && destination.height == source.height)
        resizeType = kResizeStretch;
    float sx = float(source.x), sy = float(source.y);
    const float whole[4] = {sx, sy, sx + float(source.width), sy + float(source.height)};
    auto quad = [&](float x, float y, float width, float height) {
        const float frame[4] = {x, y, x + width, y + height};
        texture.Draw(whole, frame);
    };
    switch (resizeType)
    {
    case kResizeStretch:
        quad(float(destination.x), float(destination.y), float(destination.width), float(destination.height));
        return;
    case kResizeTile:
        if (destination.width <= 0 || destination.height <= 0 || source.width <= 0 || source.height <= 0)
            return;
        {
            // The last column and row are cut at the destination's edge, as the GDI+ renderer
            // cuts them: tiles never cover what lies beyond. Only tiles that can show are
            // drawn, so a small tile over a huge destination costs what the picture shows; the
            // far edges may lie beyond 32 bits.
            const VisibleArea visible = Visible();
            int64_t right = int64_t(destination.x) + destination.width;
            int64_t bottom = int64_t(destination.y) + destination.height;
            int64_t endX = std::min(right, visible.right), endY = std::min(bottom, visible.bottom);
            int64_t firstY = FirstTile(destination.y, source.height, visible.top);
            for (int64_t x = FirstTile(destination.x, source.width, visible.left); x < endX; x += source.width)
                for (int64_t y = firstY; y < endY; y += source.height)
                {
                    float width = float(std::min<int64_t>(source.width, right - x));
                    float height = float(std::min<int64_t>(source.height, bottom - y));
                    const float part[4] = {sx, sy, sx + width, sy + height};
                    const float frame[4] = {float(x), float(y), float(x) + width, float(y) + height};
                    texture.Draw(part, frame);
                }
            return;
        }
    case kResizeCenter:
        quad(float(destination.x + (destination.width - source.width) / 2),
             float(destination.y + (destination.height - source.height) / 2), float(source.width),
             float(source.height));
        return;
    case kResizeAspectFit:
    {
        // As the GDI+ renderer fits it: the smaller scale, centred on the other axis.
        if (source.width <= 0 || source.height <= 0)
            return;
        float dw = float(destination.width), dh = float(destination.height);
        float sw = float(source.width), sh = float(source.height);
        if (dw / sw < dh / sh)
            quad(float(destination.x), float(destination.y) + (dh - sh * (dw / sw)) * 0.5f, dw, sh * (dw / sw));
        else
            quad(float(destination.x) + (dw - sw * (dh / sh)) * 0.5f, float(destination.y), sw * (dh / sh), dh);
        return;
    }
    default:
        VX_THROW_LOGIC_ERROR("Invalid ResizeType passed to DrawBitmap!");
    }
}
}
