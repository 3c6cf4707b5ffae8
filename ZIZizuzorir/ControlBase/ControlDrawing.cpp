// Drawing a control: its looks (client parts, then non-client parts), its content, the label
// and the children of each weighted look in three runs (clipped ones docked on no axis, on one,
// on both), optionally through an offscreen surface, and its overlay. Controls not clipped to
// their parents are set aside for the window, which draws them above everything else.
#include "ZIZizuzorir/ControlBase/Control.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VX
{
namespace
{
// A null layout counts as clipped, so such a child stays in its parent's pass and is never set
// aside for the window.
bool IsClipped(const LLayoutDescriptor* layout)
{
    return !layout || layout->mClip;
}

// A control without layout is not shown, although IsClipped accepts it; Draw then returns S_OK for
// it. A width or height of 0 hides the control just as mVisible does.
bool IsShown(const LControl& control)
{
    const LLayoutDescriptor* layout = control.GetLayout().Get();
    return layout && layout->mVisible && control.GetRect().width > 0 && control.GetRect().height > 0;
}

int32_t DockedAxes(const LLayoutDescriptor& layout)
{
    return int32_t(layout.mAxes[0].position.docked) + int32_t(layout.mAxes[1].position.docked);
}

// Whether the child belongs to the run of clipped children docked on `axes` axes; the first
// run takes a child without layout as well.
bool BelongsToRun(const LControl& child, int32_t axes)
{
    const LLayoutDescriptor* layout = child.GetLayout().Get();
    if (!layout)
        return axes == 0;
    return layout->mClip && DockedAxes(*layout) == axes;
}

double Limited(double value)
{
    return std::clamp(value, -kIntegerDoubleLimit, kIntegerDoubleLimit);
}

// Position and size are clamped separately, so the far edge of a very large rectangle can move.
RectT<double> Limited(const RectT<double>& rect)
{
    return {Limited(rect.x), Limited(rect.y), Limited(rect.width), Limited(rect.height)};
}

// Both rectangles overlap with extents above 0 on both axes.
bool OverlapsStrictly(const RectT<double>& a, const RectT<double>& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Rectangles that don't meet give a negative width or height, so callers test the result with
// IsEmpty before using it: 0 to 10 against 15 to 20 gives left 15 and width -5.
RectT<double> Intersection(const RectT<double>& a, const RectT<double>& b)
{
    double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    double right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// The largest integer not above the edge plus its size times 2^-52.
double SnapDown(double edge)
{
    // The small addition absorbs rounding error: the double just below 3 snaps to 3, not 2, while
    // 2.7 still gives 2.
    return std::floor(edge + std::fabs(edge) * std::numeric_limits<double>::epsilon());
}

// One pass on an offscreen surface, clipped to the whole surface, its origin at the surface's
// top-left corner.
template <class Draw>
void SurfacePass(const RCPtr<LRenderer>& renderer, const RCPtr<LRenderContextInfo>& surface, const Draw& draw)
{
    renderer->RenderStart(surface);
    {
        RectT<double> whole = surface->mViewport.ToDouble();
        whole.x = whole.y = 0;
        // The inner block ends this scope before RenderFinish, so the clip is taken off while the
        // surface is still being rendered to.
        CAutoClip scope(renderer, ClipSpec{ClipSpec::kClipRect, whole, whole, nullptr, false, {}});
        draw();
    }
    renderer->RenderFinish(surface);
}
}

HRESULT LControl::Draw(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion, RCPtrArray<LControl>& setAside,
                       bool unclippedPass)
{
    // The top-most control has no parent to stand out of: it is drawn in the window's clipped
    // pass whatever its layout says, or it would never be drawn.
    if (unclippedPass == (!mParent || IsClipped(mLayout.Get())))
        return E_INVALIDARG;
    // Returning before anything is collected means that a hidden control also hides its unclipped
    // descendants.
    if (!IsShown(*this))
        return S_OK;
    LRenderContextInfo* context = renderer->GetCurrentContext();
    if (!context)
        return S_OK;
    // An unclipped control takes its whole rectangle, since the clip of the current state must not
    // cut it.
    RectT<double> visible = unclippedPass ? mRect : Intersection(mRect, context->mState.mClipRect);
    if (visible.IsEmpty())
    {
        // Nothing of this control can be seen, yet descendants not clipped to it may stand out of
        // it, so they are still handed to the window. The count spares the walk when there are
        // none.
        if (mUnclippedCount > 0)
            CollectUnclippedDescendants(setAside, /*skipHidden*/ true, /*includeSelf*/ false);
        return S_OK;
    }
    ClipSpec own;
    own.flavour = ClipSpec::kClipRect;
    own.frame = mRect.Round().ToDouble();
    own.clip = visible;
    own.relative = true;
    CAutoClip ownScope(renderer, own);
    // The context is fetched again because ownScope has changed the state; the repaint test below
    // needs the origin of this control, not the parent's.
    context = renderer->GetCurrentContext();
    // Multiplied rather than assigned, so the alpha already in the state keeps counting: 0.8 with
    // an opacity of 0.5 becomes 0.4.
    context->mState.mAlpha *= mOpacity;
    if (!repaintRegion.Intersects({0, 0, mRect.width, mRect.height}, context->mState.mOrigin))
    {
        if (mUnclippedCount > 0)
            CollectUnclippedDescendants(setAside, /*skipHidden*/ true, /*includeSelf*/ false);
        return S_OK;
    }

    // Runs once, ahead of all looks, because it takes the areas out of mSurfacePending. Coming
    // after the early returns, it leaves them pending when the control is not drawn.
    RectList surfaceRegion;
    if (mUsesOffscreenSurface)
        PrepareSurface(renderer, surfaceRegion);

    const uint32_t lookCount = mLooks.GetCount();
    // Runs the callback for each look whose weight is above 0, with the alpha scaled by that
    // weight; the negated test skips a NaN weight too. The look passed may be null, so callbacks
    // test it, but label and children are still tied to its slot: without any weighted look no
    // clipped child is drawn.
    auto eachWeightedLook = [&](const auto& draw) {
        for (uint32_t i = 0; i < lookCount; ++i)
        {
            float weight = GetLookWeight(i);
            if (!(weight > 0))
                continue;
            CAutoClip stateScope(renderer, ClipSpec{});
            renderer->GetCurrentContext()->mState.mAlpha *= weight;
            draw(int32_t(i), mLooks.GetAt(i)->Get());
        }
    };
    eachWeightedLook([&](int32_t, IControlLook* look) {
        if (look)
            look->DrawClient(*renderer, repaintRegion);
    });
    // A second loop rather than a second call in the first one, so that the non-client parts of
    // all looks lie above the client parts of all looks.
    eachWeightedLook([&](int32_t, IControlLook* look) {
        if (look)
            look->DrawNonClient(*renderer, repaintRegion);
    });
    ForEachRepaintRect(renderer, repaintRegion, &LControl::DrawContent);
    eachWeightedLook([&](int32_t index, IControlLook* look) {
        if (look)
            look->DrawLabelText(*renderer, repaintRegion, mLabelScrolls ? mScrollOffset : PointT<double>{});
        uint32_t count = mChildren.GetCount();
        if (count == 0)
            return;
        if (mUsesOffscreenSurface)
        {
            DrawChildrenOffscreen(renderer, surfaceRegion, repaintRegion, index, setAside);
            return;
        }
        // The three runs share this position, each stopping at the first child that isn't its own,
        // so they rely on kDrawingOrder listing clipped children by docked axes. With children
        // docked on 0, 0, 1 and 2 axes and then an unclipped one, it goes 2, 3, 4 and the last is
        // left for the loop at the end. The checks against count matter because a run started past
        // the last child raises.
        uint32_t position = 0;
        ClipSpec spec;
        GetChildClipSpec(/*offscreen*/ false, /*clip*/ true, index, spec);
        DrawClippedChildren(renderer, repaintRegion, setAside, spec, position);
        if (position < count)
            DrawChildrenDockedOnOneAxis(renderer, repaintRegion, setAside, spec, position);
        if (position < count)
        {
            // Children docked on both axes get only a translation, so the look's child clip and
            // stencil don't apply to them.
            GetChildClipSpec(false, false, index, spec);
            DrawChildrenDockedOnBothAxes(renderer, repaintRegion, setAside, spec, position);
        }
    });
    ForEachRepaintRect(renderer, repaintRegion, &LControl::DrawOverlay);

    // Outside the look loop, so the control's own unclipped children are added once per Draw,
    // however many looks have weight. IsShown has already ruled out a null layout before mClip is
    // read.
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = mChildren.GetAt(i, kDrawingOrder);
        if (IsShown(*child) && !child->mLayout->mClip)
            setAside.Add(child);
    }
    return S_OK;
}

// Calls the member once for each repaint rectangle that meets the current clip, so content and
// overlay may be drawn several times or not at all in one Draw.
void LControl::ForEachRepaintRect(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                                  int32_t (LControl::*draw)(const RCPtr<LRenderer>&))
{
    for (const RectNode* node = repaintRegion.GetHead(); node; node = node->next)
    {
        const RenderState& state = renderer->GetCurrentContext()->mState;
        // From window to local coordinates: a rectangle from 100 to 140 with the origin at 90
        // becomes x 10, width 40.
        RectT<double> local{double(node->rect.left) - state.mOrigin.x, double(node->rect.top) - state.mOrigin.y,
                            double(node->rect.right) - node->rect.left, double(node->rect.bottom) - node->rect.top};
        local = Intersection(local, state.mClipRect);
        if (local.IsEmpty())
            continue;
        ClipSpec spec;
        spec.flavour = ClipSpec::kClipRect;
        spec.frame = {0, 0, mRect.width, mRect.height};
        spec.clip = local;
        spec.relative = true;
        CAutoClip scope(renderer, spec);
        (this->*draw)(renderer);
    }
}

// Fills the spec from scratch for either a plain translation or a clip rectangle. An index outside
// the looks means no look: no stencil, and the client rectangle serves as clip.
void LControl::GetChildClipSpec(bool offscreen, bool clip, int32_t lookIndex, ClipSpec& spec) const
{
    RectT<double> client = GetLookClientRect(lookIndex).Round().ToDouble();
    RCPtr<IControlLook> look = lookIndex >= 0 && uint32_t(lookIndex) < mLooks.GetCount()
                                   ? *mLooks.GetAt(uint32_t(lookIndex))
                                   : RCPtr<IControlLook>();
    const PointT<double>& scroll = mScrollOffset;
    spec = ClipSpec{};
    if (!clip)
    {
        spec.flavour = ClipSpec::kTranslation;
        spec.translation = offscreen ? PointT<double>{Limited(-scroll.x), Limited(-scroll.y)}
                                     : PointT<double>{Limited(client.x - scroll.x), Limited(client.y - scroll.y)};
        return;
    }
    spec.flavour = ClipSpec::kClipRect;
    spec.relative = true;
    spec.stencil = look ? look->GetStencil() : nullptr;
    if (offscreen)
    {
        const RectT<double>& held = mSurfaceRect;
        // The origin moves back by the held position while the far edge stays at the surface's
        // size: held.x 50 and width 300 give x -50 and width 350, which ends at 300.
        spec.frame = Limited(RectT<double>{-held.x, -held.y, held.x + held.width, held.y + held.height});
        spec.clip = spec.frame;
        return;
    }
    // Scrolling shifts the origin but not the far edge: client.x 4, width 200 and scroll 30 give x
    // -26 and width 230, ending at 204 as before.
    spec.frame = Limited(
        RectT<double>{client.x - scroll.x, client.y - scroll.y, client.width + scroll.x, client.height + scroll.y});
    spec.clip = look ? look->GetChildClipRect().ToDouble() : client;
}

void LControl::DrawChildRun(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                            RCPtrArray<LControl>& setAside, const ClipSpec& spec, uint32_t& position,
                            int32_t dockedAxes, bool draw)
{
    mChildren.GetAt(position, kDrawingOrder); // a position past the children raises here
    // Advances the caller's position over the run even when nothing is drawn; otherwise the next
    // run would start on a child that isn't its own and stop at once. Undrawn children still hand
    // over their unclipped descendants.
    auto walk = [&](bool drawing) {
        for (; position < mChildren.GetCount(); ++position)
        {
            RCPtr<LControl> child = mChildren.GetAt(position, kDrawingOrder);
            if (!BelongsToRun(*child, dockedAxes))
                break;
            if (drawing)
                child->Draw(renderer, repaintRegion, setAside, /*unclippedPass*/ false);
            else if (child->mUnclippedCount > 0)
                child->CollectUnclippedDescendants(setAside, /*skipHidden*/ true, /*includeSelf*/ false);
        }
    };
    if (!draw)
    {
        walk(false);
        return;
    }
    CAutoClip scope(renderer, spec);
    walk(true);
}

void LControl::DrawClippedChildren(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                                   RCPtrArray<LControl>& setAside, const ClipSpec& spec, uint32_t& position)
{
    // Tested before DrawChildRun applies the spec, while the current clip is still in the
    // coordinates spec.clip is given in.
    const RectT<double>& current = renderer->GetCurrentContext()->mState.mClipRect;
    bool visible = !spec.clip.IsEmpty() && OverlapsStrictly(spec.clip, current);
    DrawChildRun(renderer, repaintRegion, setAside, spec, position, 0, visible);
}

void LControl::DrawChildrenDockedOnOneAxis(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                                           RCPtrArray<LControl>& setAside, const ClipSpec& spec, uint32_t& position)
{
    const RectT<double>& current = renderer->GetCurrentContext()->mState.mClipRect;
    bool visible = !spec.clip.IsEmpty() && OverlapsStrictly(spec.clip, current);
    DrawChildRun(renderer, repaintRegion, setAside, spec, position, 1, visible);
}

void LControl::DrawChildrenDockedOnBothAxes(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                                            RCPtrArray<LControl>& setAside, const ClipSpec& spec, uint32_t& position)
{
    // A translation spec has no clip rectangle to test, so this run is drawn unconditionally and
    // each child checks its own visibility.
    DrawChildRun(renderer, repaintRegion, setAside, spec, position, 2, /*draw*/ true);
}

void LControl::PrepareSurface(const RCPtr<LRenderer>& renderer, RectList& surfaceRegion)
{
    RectT<int32_t> visible = GetVisibleContentRect().Round();
    EdgeRect area{visible.x, visible.y, visible.x + visible.width, visible.y + visible.height};
    // Pending rectangles that touch the visible area are taken whole, not cut to it; the others
    // stay pending until they come into view.
    for (const RectNode* node = mSurfacePending.GetHead(); node; node = node->next)
        if (node->rect.Overlaps(area))
            surfaceRegion.AddRect(node->rect);
    mSurfacePending.SubtractList(surfaceRegion);
    mSurfacePending.Optimize();
    surfaceRegion.Optimize();
    PointT<int32_t> held = PointT<double>{mSurfaceRect.x, mSurfaceRect.y}.Round();
    // Only after the subtraction, since mSurfacePending is in content coordinates: a rectangle at
    // 120 with the surface held at 100 lies at 20 on the surface.
    surfaceRegion.Offset(-held.x, -held.y);

    // Old pixels are wiped to transparent before children are redrawn. Blending must be off, as
    // blending a fully transparent colour would leave them in place.
    SurfacePass(renderer, mOffscreenSurface, [&] {
        for (const RectNode* node = surfaceRegion.GetHead(); node; node = node->next)
            renderer->FillRect({node->rect.left, node->rect.top, node->rect.right - node->rect.left,
                                node->rect.bottom - node->rect.top},
                               ColorRGBA{0, 0, 0, 0}, /*blend*/ false);
    });
}

void LControl::DrawChildrenOffscreen(const RCPtr<LRenderer>& renderer, const RectList& surfaceRegion,
                                     const RectList& repaintRegion, int32_t lookIndex, RCPtrArray<LControl>& setAside)
{
    uint32_t count = mChildren.GetCount();
    uint32_t position = 0;
    ClipSpec spec;
    SurfacePass(renderer, mOffscreenSurface, [&] {
        GetChildClipSpec(/*offscreen*/ true, /*clip*/ true, lookIndex, spec);
        // The children get surfaceRegion as their repaint region, so those outside it return early
        // and their earlier pixels on the surface are kept.
        DrawClippedChildren(renderer, surfaceRegion, setAside, spec, position);
        if (!mDockedChildrenDirect && position < count)
            DrawChildrenDockedOnOneAxis(renderer, surfaceRegion, setAside, spec, position);
        if (!mDockedChildrenDirect && position < count)
        {
            GetChildClipSpec(true, false, lookIndex, spec);
            DrawChildrenDockedOnBothAxes(renderer, surfaceRegion, setAside, spec, position);
        }
    });
    CopySurfaceToWindow(renderer, repaintRegion);
    // Docked children lie above the copied surface, drawn straight into the window.
    if (mDockedChildrenDirect && position < count)
    {
        // The spec still holds surface coordinates and must be rebuilt for the window; position
        // already stands on the first docked child.
        GetChildClipSpec(false, true, lookIndex, spec);
        DrawChildrenDockedOnOneAxis(renderer, repaintRegion, setAside, spec, position);
        if (position < count)
        {
            GetChildClipSpec(false, false, lookIndex, spec);
            DrawChildrenDockedOnBothAxes(renderer, repaintRegion, setAside, spec, position);
        }
    }
}

void LControl::CopySurfaceToWindow(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion)
{
    RCPtr<IControlLook> look = GetLook(-1);
    RectT<int32_t> lookClient = look ? look->GetClientRect() : RectT<int32_t>{};
    RectT<double> client = look ? lookClient.ToDouble() : RectT<double>{0, 0, mRect.width, mRect.height};
    PointT<double> toLocal = GetWindowToLocalOffset();
    PointT<int32_t> scroll = mScrollOffset.Round();
    PointT<int32_t> held = PointT<double>{mSurfaceRect.x, mSurfaceRect.y}.Round();
    for (const RectNode* node = repaintRegion.GetHead(); node; node = node->next)
    {
        RectT<double> local{node->rect.left + toLocal.x, node->rect.top + toLocal.y,
                            double(node->rect.right) - node->rect.left, double(node->rect.bottom) - node->rect.top};
        local = Intersection(local, client);
        if (local.IsEmpty())
            continue;
        // Edges are snapped rather than sizes, so neighbouring rectangles meet without gap or
        // overlap: 10.4 to 20.6 becomes 10 to 20, and the next one starts at 20.
        double left = SnapDown(local.x), top = SnapDown(local.y);
        double right = SnapDown(local.x + local.width), bottom = SnapDown(local.y + local.height);
        // Local to surface coordinates: left 14, client 4, scroll 30 and held 20 give 14 - 4 + 30
        // - 20 = 20.
        RectT<int32_t> source{RoundToPixel(left - lookClient.x + scroll.x - held.x),
                              RoundToPixel(top - lookClient.y + scroll.y - held.y), RoundToPixel(right - left),
                              RoundToPixel(bottom - top)};
        renderer->CopyFromRenderContext(mOffscreenSurface, {RoundToPixel(left), RoundToPixel(top)}, source);
    }
}

// Adds unclipped controls of this subtree, parents before their children, and returns how many
// were added. With skipHidden a hidden control ends the walk for its whole subtree; includeSelf
// has no effect on a clipped control.
int32_t LControl::CollectUnclippedDescendants(RCPtrArray<LControl>& setAside, bool skipHidden, bool includeSelf)
{
    uint32_t start = setAside.GetCount();
    bool hidden = !IsShown(*this);
    if (!IsClipped(mLayout.Get()))
    {
        if (skipHidden && hidden)
            return 0;
        if (includeSelf)
            setAside.Add(RCPtr<LControl>(this));
    }
    if (skipHidden && hidden)
        return int32_t(setAside.GetCount() - start);
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        RCPtr<LControl>(mChildren.GetAt(i, kDrawingOrder))->CollectUnclippedDescendants(setAside, skipHidden, true);
    return int32_t(setAside.GetCount() - start);
}
}
