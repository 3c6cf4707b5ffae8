// Invalidation carried up the tree to the window, the offscreen surface's held and pending
// regions, and the test of a label's text against its box.
#include "ZIZizuzorir/ControlBase/Control.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
// Ten times the double epsilon: smaller client-size changes leave the surface as it is.
constexpr double kClientChangeEpsilon = 2.220446049250313e-15;

// A rectangle of doubles as the regions of the surface hold it: x, y, width and height each
// plus 0.5 and truncated toward zero.
EdgeRect ToRegionRect(const RectT<double>& rect)
{
    // The clamp comes before the cast because converting a double outside the int32_t range is
    // undefined. With x 1.6 and width 2.5 the left edge becomes 2 and the width 3, so the right
    // edge is 5.
    auto truncated = [](double value) {
        return int32_t(std::clamp(std::trunc(value + 0.5), -2147483648.0, 2147483647.0));
    };
    int32_t left = truncated(rect.x), top = truncated(rect.y);
    // Position and size are rounded apart and added in 64 bits, so a far right or bottom edge
    // stops at INT32_MAX instead of wrapping.
    int64_t right = int64_t(left) + truncated(rect.width), bottom = int64_t(top) + truncated(rect.height);
    return {left, top, int32_t(std::min<int64_t>(right, INT32_MAX)), int32_t(std::min<int64_t>(bottom, INT32_MAX))};
}

// Gate for the pending region: an area is queued for redrawing only if it overlaps what the
// surface already holds. An empty region meets nothing.
bool Meets(const RectList& region, const EdgeRect& rect)
{
    for (const RectNode* node = region.GetHead(); node; node = node->next)
        if (node->rect.Overlaps(rect))
            return true;
    return false;
}

// Intersects in place; false when nothing of extent above 2^-52 remains.
bool IntersectRect(RectT<double>& rect, const RectT<double>& other)
{
    double left = std::max(rect.x, other.x), top = std::max(rect.y, other.y);
    double right = std::min(rect.x + rect.width, other.x + other.width);
    double bottom = std::min(rect.y + rect.height, other.y + other.height);
    // For rectangles that lie apart the extents come out negative. The caller's rectangle is
    // overwritten even then, so it must not be used after a false result.
    rect = {left, top, right - left, bottom - top};
    return !rect.IsEmpty();
}

// A control without a layout counts as clipped, the same reading SetLayout uses for the parent's
// count of unclipped children.
bool IsClipped(const LLayoutDescriptor* layout)
{
    return !layout || layout->mClip;
}
}

// Takes a rectangle in the control's own coordinates. The same rectangle starts out as the clip
// rectangle, which the climb then cuts at each clipped level.
HRESULT LControl::InvalidateRect(const RectT<double>& rect, bool clip)
{
    PointT<double> origin = GetWindowOrigin();
    return InvalidateRectInWindow({rect.x + origin.x, rect.y + origin.y, rect.width, rect.height}, clip, rect);
}

// Climbs to the root by recursion. windowRect stays the same on the way, while clipRect is moved
// into each ancestor's coordinates and cut there; the two meet only at the root. S_FALSE means a
// hidden or empty control, or a clip with nothing left, ended the climb.
HRESULT LControl::InvalidateRectInWindow(const RectT<double>& windowRect, bool clip, RectT<double> clipRect)
{
    // This runs before the visibility test, so a hidden control still records what its surface
    // must redraw. Nothing is recorded during scrolling or between SaveClientRect and
    // CheckClientRectChanged.
    if (mUsesOffscreenSurface && !mScrolling && !mClientRectSaved)
    {
        PointT<double> origin = GetWindowOrigin();
        EdgeRect content =
            ToRegionRect({windowRect.x - origin.x + mScrollOffset.x, windowRect.y - origin.y + mScrollOffset.y,
                          windowRect.width, windowRect.height});
        if (Meets(mSurfaceValid, content))
            mSurfacePending.AddRect(content);
    }
    // Written as a negated comparison, the test also stops a NaN extent.
    if (!mLayout || !mLayout->mVisible || !(mRect.width > 0) || !(mRect.height > 0))
        return S_FALSE;
    // Where this control lies in its parent's coordinates, and the parent's area in its own.
    PointT<double> offset{mRect.x, mRect.y};
    if (mParent)
    {
        // The same step GetWindowOrigin takes for one level. A control at x 20, in a parent whose
        // client part starts at 5 and is scrolled by 10, lies at 15.
        RectT<double> client = mParent->GetLookClientRect(-1);
        offset.x += client.x - mParent->mScrollOffset.x;
        offset.y += client.y - mParent->mScrollOffset.y;
    }
    if (clip && IsClipped(mLayout.Get()))
    {
        // The parent's box seen from this control: with an offset of 15 its left edge is at -15.
        // The parent's whole rectangle limits the area, not just its client part.
        RectT<double> area{-offset.x, -offset.y, 0, 0};
        RCPtr<IControlWindow> window = mParent ? nullptr : mControlWindow;
        if (mParent)
        {
            area.width = mParent->mRect.width;
            area.height = mParent->mRect.height;
        }
        else if (window)
        {
            RectT<double> screen = window->GetScreenRect().ToDouble();
            area.width = screen.width;
            area.height = screen.height;
        }
        else
        {
            // With neither parent nor window, the control's own box is the only limit.
            area = {0, 0, mRect.width, mRect.height};
        }
        if (!IntersectRect(clipRect, area))
            return S_FALSE;
    }
    else
    {
        // A control not clipped to its parent ends the clipping for every ancestor.
        clip = false;
    }
    if (mParent)
        return mParent->InvalidateRectInWindow(
            windowRect, clip, {clipRect.x + offset.x, clipRect.y + offset.y, clipRect.width, clipRect.height});
    RCPtr<IControlWindow> window = GetControlWindow();
    // Without a window there is nothing to repaint, but the surfaces passed on the way up have
    // already recorded the area, so this counts as success.
    if (!window)
        return S_OK;
    RectT<double> rect = windowRect;
    // The clip rectangle is in the control's coordinates, the window's differ by its position.
    if (clip && !IntersectRect(rect, {clipRect.x + offset.x, clipRect.y + offset.y, clipRect.width, clipRect.height}))
        return S_OK;
    window->InvalidateRect(rect.Round());
    return S_OK;
}

// Takes a rectangle in content coordinates, as the surface's regions are. The surface is marked in
// either case; `show` decides whether the part inside the client area also goes to the window.
void LControl::InvalidateContentRect(const RectT<double>& rect, bool show)
{
    EdgeRect content = ToRegionRect(rect);
    if (Meets(mSurfaceValid, content))
        mSurfacePending.AddRect(content);
    if (!show)
        return;
    RectT<double> client = GetLookClientRect(-1);
    RectT<double> shown{rect.x - mScrollOffset.x + client.x, rect.y - mScrollOffset.y + client.y, rect.width,
                        rect.height};
    // Content scrolled out of view stays pending on the surface without a window repaint.
    if (!IntersectRect(shown, client))
        return;
    PointT<double> origin = GetWindowOrigin();
    InvalidateRectInWindow({shown.x + origin.x, shown.y + origin.y, shown.width, shown.height}, true, shown);
}

void LControl::InvalidateUnclippedAreas()
{
    // With no unclipped descendants counted, only the control itself can reach outside its parent,
    // and a clipped one has nothing to invalidate here.
    if (mUnclippedCount == 0)
    {
        if (!IsClipped(mLayout.Get()))
            InvalidateRect({0, 0, mRect.width, mRect.height}, false);
        return;
    }
    RCPtrArray<LControl> unclipped;
    CollectUnclippedDescendants(unclipped, /*skipHidden*/ true, /*includeSelf*/ true);
    for (uint32_t i = unclipped.GetCount(); i-- > 0;)
    {
        LControl* control = unclipped.GetAt(i)->Get();
        // Each control brings its own clip flag, since the collected ones need not share this
        // control's setting.
        control->InvalidateRect({0, 0, control->mRect.width, control->mRect.height}, IsClipped(control->mLayout.Get()));
    }
}

void LControl::InvalidateAll()
{
    InvalidateRect({0, 0, mRect.width, mRect.height}, IsClipped(mLayout.Get()));
}

// OnPositionChanged calls this after a child has moved. A docked child is recorded even during
// scrolling or while a client rectangle is saved; other children are skipped then.
void LControl::UpdateDirtyRegion(const RCPtr<LControl>& child)
{
    const LLayoutDescriptor* layout = child ? child->mLayout.Get() : nullptr;
    bool docked = layout && (layout->mAxes[0].position.docked || layout->mAxes[1].position.docked);
    if (!mUsesOffscreenSurface || !child || !(docked || (!mScrolling && !mClientRectSaved)))
        return;
    // A child's rectangle is in content coordinates already, as the surface's regions are.
    RectT<int32_t> rect = child->mRect.Round();
    EdgeRect area{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    if (Meets(mSurfaceValid, area))
        mSurfacePending.AddRect(area);
}

// Brings the surface in line with a new scroll position: the held picture is shifted, the valid
// region is cut to the new bounds, and the newly exposed strips become pending. Scrolling a view
// 100 high from 0 to 40 cuts a valid 0 to 100 down to 40 to 100 and exposes 100 to 140.
int32_t LControl::UpdateClipRegion()
{
    if (!mUsesOffscreenSurface)
        return 0;
    RectT<double> bounds = GetBounds();
    // Old position minus new: scrolling down from 0 to 40 gives a movement of -40.
    PointT<int32_t> movement = PointT<double>{mSurfaceRect.x - bounds.x, mSurfaceRect.y - bounds.y}.Round();
    if (RCPtr<IControlWindow> window = GetControlWindow())
        if (RCPtr<LRenderer> renderer = window->GetRenderer())
            renderer->ScrollRenderContext(mOffscreenSurface, movement);
    RectList inside;
    inside.AddRect(bounds);
    mSurfaceValid.Intersect(inside);
    mSurfaceRect = bounds;
    RectList exposed;
    exposed.AddRect(GetVisibleContentRect());
    // The subtraction has to come before the visible rectangle joins mSurfaceValid on the next
    // line; afterwards nothing would be left as exposed.
    exposed.SubtractList(mSurfaceValid);
    mSurfaceValid.AddRect(GetVisibleContentRect());
    mSurfaceValid.Optimize();
    for (const RectNode* node = exposed.GetHead(); node; node = node->next)
        if (Meets(mSurfaceValid, node->rect))
            mSurfacePending.AddRect(node->rect);
    return 0;
}

// Opens a bracket that CheckClientRectChanged closes. In between, InvalidateRectInWindow records
// nothing for this control's surface.
void LControl::SaveClientRect()
{
    mSavedClientRect = GetLookClientRect(-1);
    mClientRectSaved = true;
}

void LControl::CheckClientRectChanged()
{
    // Cleared first, because the update below invalidates through InvalidateRectInWindow, which
    // skips the surface while the flag is set.
    mClientRectSaved = false;
    RectT<double> client = GetLookClientRect(-1);
    // Only the size is compared; a client part that merely moved keeps the surface as it is.
    if (mUsesOffscreenSurface && (std::fabs(client.width - mSavedClientRect.width) >= kClientChangeEpsilon ||
                                  std::fabs(client.height - mSavedClientRect.height) >= kClientChangeEpsilon))
        UpdateOffscreenSurface();
}

// A null surface switches the offscreen drawing off, and the update then returns at once. The
// maximum size must be stored first, because the update measures against it.
void LControl::UseOffscreenSurface(const RCPtr<LRenderContextInfo>& surface, const PointT<double>& maxSize)
{
    mOffscreenSurface = surface;
    mSurfaceMaxSize = maxSize;
    mUsesOffscreenSurface = bool(surface);
    UpdateOffscreenSurface();
}

void LControl::UpdateOffscreenSurface()
{
    if (!mUsesOffscreenSurface)
        return;
    RectT<double> bounds = GetBounds();
    // A size equal to the maximum still fits. Anything larger on either axis gives the surface up
    // until UseOffscreenSurface is called again.
    if (bounds.width <= mSurfaceMaxSize.x && bounds.height <= mSurfaceMaxSize.y)
    {
        mSurfaceRect = bounds;
        // The context fits its pictures to the viewport when its next pass starts.
        mOffscreenSurface->mViewport = {0, 0, RoundToPixel(bounds.width), RoundToPixel(bounds.height)};
        RectT<double> visible = GetVisibleContentRect();
        // The valid region is rebuilt before the invalidation, which queues only areas that meet
        // it. With the region left empty, nothing would become pending.
        mSurfaceValid.RemoveAll();
        mSurfaceValid.AddRect(ToRegionRect(visible));
        mSurfacePending.RemoveAll();
        InvalidateContentRect(visible, /*show*/ true);
        return;
    }
    mUsesOffscreenSurface = false;
    mOffscreenSurface = nullptr;
    InvalidateAll();
}

// Compares the width of the first laid out line with the text box; height and further lines play
// no part.
bool LControl::IsTextClipped()
{
    RCPtr<IControlLook> look = GetLook(-1);
    if (!look)
        return false;
    // From 2^23 on a float holds no fractions, so the width is kept within that range before the
    // float arithmetic.
    float width = float(std::clamp(mRect.width, -8388608.0, 8388608.0));
    LookTextBox box = look->GetTextBox();
    // A width of 100 with a right edge of 1.0 and -4 pixels and a left edge of 0 and 4 pixels
    // gives 96 - 4 = 92.
    float area = (width * box.rightRel + float(box.rightAbs)) - (width * box.leftRel + float(box.leftAbs));
    float textWidth = 0;
    if (RCPtr<LFontText> text = look->GetTextObject())
    {
        text->Layout();
        if (text->mLineRects.GetCount() > 0)
            textWidth = text->mLineRects.GetAt(0)->width;
    }
    else if (!mText.IsEmpty())
    {
        // The control has text but its look has no object to show it with, which counts as
        // clipped.
        return true;
    }
    // Text exactly as wide as the box fits. Without any line the width is 0, so only a box of
    // negative width gives true.
    return textWidth > area;
}
}
