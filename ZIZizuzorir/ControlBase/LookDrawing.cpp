// Drawing a laid-out look: the docked parts, the client part with the bitmap part, and the
// label text, each only where it meets a clip rectangle.
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/Renderer/Renderer.h"

#include <algorithm>

namespace VX
{
namespace
{
// This is 2 to the power 23, inside the range where a float holds whole numbers exactly. DrawPart
// clamps both extents to it before narrowing them to float.
constexpr double kFloatPixelLimit = 8388608.0;

// Pops the state its push made, also when drawing throws.
class PushedClip
{
public:
    // The state stays pushed for the object's lifetime. Nested objects are destroyed in reverse
    // order, which keeps pushes and pops paired; a copy would pop twice, so copying is deleted.
    PushedClip(LRenderer& renderer, const RectT<double>& area, const RectT<double>& clip,
               const RCPtr<LStencil>& stencil)
        : mRenderer(renderer)
    {
        mRenderer.PushClipRect(area, clip, stencil, true);
    }
    ~PushedClip() { mRenderer.PopState(); }
    PushedClip(const PushedClip&) = delete;
    PushedClip& operator=(const PushedClip&) = delete;

private:
    LRenderer& mRenderer;
};

// The part is given only a size, so callers push its rectangle first. Any non-zero answer from
// Draw becomes 1, which lets callers combine results with a bitwise or.
int32_t DrawPart(LRenderer& renderer, LVisualPart* part, const RectT<int32_t>& rect)
{
    if (!part)
        return 0;
    auto extent = [](int32_t value) { return float(std::clamp(double(value), -kFloatPixelLimit, kFloatPixelLimit)); };
    return part->Draw(renderer, {extent(rect.width), extent(rect.height)}) != 0 ? 1 : 0;
}
}

void LLook::ForEachClip(LRenderer& renderer, const RectList& repaintRegion, const RectT<int32_t>& target,
                        const std::function<void(const RectT<double>& clip)>& draw) const
{
    const LRenderContextInfo* context = renderer.GetCurrentContext();
    if (!context)
        return;
    // Copied before any callback pushes a state of its own, so all rectangles are converted with
    // the origin in force at the call.
    const PointT<double> origin = context->mState.mOrigin;
    const RectT<double> current = context->mState.mClipRect;
    RectList limited;
    const RectList* clips = &repaintRegion;
    if (!mRegion.IsEmpty())
    {
        // The look's region is moved to context pixels, where the repaint region already is,
        // before the two are intersected. If they do not meet, the list ends up empty and nothing
        // is drawn.
        limited.AppendAll(mRegion);
        limited.Offset(RoundToPixel(origin.x), RoundToPixel(origin.y));
        limited.Intersect(repaintRegion);
        limited.Optimize();
        clips = &limited;
    }
    const RectT<double> t = target.ToDouble();
    for (const RectNode* node = clips->GetHead(); node; node = node->next)
    {
        // Converts context pixels to look coordinates. With origin x 10, a node from 15 to 40
        // starts at 5 and is 25 wide; a target from 0 to 20 then leaves x0 = 5 and x1 = 20, a clip
        // 15 wide.
        double lx = node->rect.left - origin.x, ly = node->rect.top - origin.y;
        double lw = double(node->rect.right) - node->rect.left, lh = double(node->rect.bottom) - node->rect.top;
        double x0 = std::max(t.x, lx), y0 = std::max(t.y, ly);
        double x1 = std::min(lx + lw, t.x + t.width), y1 = std::min(ly + lh, t.y + t.height);
        // A rectangle that misses the target gives a negative extent and is dropped here too.
        if (x1 - x0 <= kEmptyExtent || y1 - y0 <= kEmptyExtent)
            continue;
        // The strict comparisons skip a rectangle that merely touches the current clip. This only
        // tests: the clip passed on is not cut down to the current one.
        if (!(x0 < current.x + current.width && y0 < current.y + current.height && current.x < x1 && current.y < y1))
            continue;
        draw({x0, y0, x1 - x0, y1 - y0});
    }
}

int32_t LLook::DrawNonClient(LRenderer& renderer, const RectList& repaintRegion)
{
    int32_t result = 0;
    for (uint32_t i = 0, count = mDockedRects.GetCount(); i < count; ++i)
    {
        // Rectangles and parts are read by the same index, so both arrays must have an entry for
        // each docked part.
        const RectT<int32_t>& rect = *mDockedRects.GetAt(i);
        LVisualPart* part = mDockedParts.GetAt(i)->Get();
        ForEachClip(renderer, repaintRegion, rect, [&](const RectT<double>& clip) {
            PushedClip pushed(renderer, rect.ToDouble(), clip, nullptr);
            result |= DrawPart(renderer, part, rect);
        });
    }
    return result;
}

int32_t LLook::DrawClient(LRenderer& renderer, const RectList& repaintRegion)
{
    int32_t result = 0;
    ForEachClip(renderer, repaintRegion, mClientRect, [&](const RectT<double>& clip) {
        PushedClip pushed(renderer, mClientRect.ToDouble(), clip, mStencil);
        // The client part goes first so that the bitmap part lies on top. The flag alone hides
        // nothing: without a bitmap part the client part is still drawn.
        if (!(mBitmapPart && mBitmapReplacesClient))
            result |= DrawPart(renderer, mClientPart.Get(), mClientRect);
        if (mBitmapPart)
            result |= DrawPart(renderer, mBitmapPart.Get(), mClientRect);
    });
    return result;
}

int32_t LLook::DrawLabelText(LRenderer& renderer, const RectList& repaintRegion, const PointT<double>& textOffset)
{
    if (!mText)
        return 1;
    const RectT<int32_t> box{mTextOrigin.x, mTextOrigin.y, mText->mBoxWidth, mText->mBoxHeight};
    ForEachClip(renderer, repaintRegion, box, [&](const RectT<double>& clip) {
        // The outer clip carries the stencil. Its area starts at 0, 0, so the text box pushed
        // inside it can stay in look coordinates.
        PushedClip look(renderer, RectT<int32_t>{0, 0, mWidth, mHeight}.ToDouble(), clip, mStencil);
        // Text is painted in one colour: a part that paints with a bitmap or a gradient gives
        // its colour at its top-left pixel.
        if (!mTextPart || (!mTextPart->GetBitmap() && !mTextPart->GetColorizer()))
            return;
        ColorRGBA color = ColorRGBA::FromARGB(mTextPart->GetColorAtPoint(PointT<int32_t>{0, 0}));
        PushedClip text(renderer, box.ToDouble(), box.ToDouble(), nullptr);
        // Layout is called before the line arrays are read. The loop also stops at the end of
        // mLineRects, and a line without stored text is drawn as an empty string.
        uint32_t count = mText->Layout();
        for (uint32_t i = 0; i < count && i < mText->mLineRects.GetCount(); ++i)
        {
            const RectT<float>& line = *mText->mLineRects.GetAt(i);
            StringW lineText = i < mText->mLines.GetCount() ? *mText->mLines.GetAt(i) : StringW();
            // The offset is subtracted before rounding: a line at x 4 with an offset of 10 is
            // drawn at -6, left of the box's edge.
            PointT<int32_t> position{RoundToPixel(double(line.x) - textOffset.x),
                                     RoundToPixel(double(line.y) - textOffset.y)};
            renderer.DrawText(lineText, mText->mFont, position, color);
        }
    });
    return 0;
}
}
