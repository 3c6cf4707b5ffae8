// A control's rectangle from its layout descriptor, the minimum and maximum rules, and the
// conversions between a control's coordinates and its window's.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/LayoutPlacement.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
// Returns a reference, so ComputeMinSize and ComputeMaxSize change the caller's position and size
// through it. Any axis other than 0 means y.
double& Along(PointT<double>& point, int32_t axis)
{
    return axis == 0 ? point.x : point.y;
}

double Along(const RectT<double>& rect, int32_t axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double ExtentAlong(const RectT<double>& rect, int32_t axis)
{
    return axis == 0 ? rect.width : rect.height;
}

double Limited(double value)
{
    return std::clamp(value, -kIntegerDoubleLimit, kIntegerDoubleLimit);
}

float LimitedFloat(float value)
{
    // At this size neighbouring floats are a whole pixel apart, so larger values could not be
    // measured to the pixel.
    constexpr float kLimit = 8388608.0f; // 2^23
    return std::clamp(value, -kLimit, kLimit);
}
}

// Swaps the descriptor and keeps the parent's books: its child list is marked changed and its
// count of unclipped children follows. The rectangle is not recomputed here; that takes a call to
// UpdateLayoutRect.
void LControl::SetLayout(const RCPtr<LLayoutDescriptor>& layout)
{
    // Read before the old descriptor is dropped. The parent's count moves only when the state
    // flips, so replacing one unclipped layout with another leaves it unchanged.
    bool wasUnclipped = mLayout && !mLayout->mClip;
    mLayout = layout;
    bool isUnclipped = mLayout && !mLayout->mClip;
    if (!mParent)
        return;
    mParent->mChildren.MarkChanged();
    if (isUnclipped && !wasUnclipped)
        mParent->IncrementUnclippedCount();
    else if (wasUnclipped && !isUnclipped)
        mParent->DecrementUnclippedCount();
}

HRESULT LControl::GetPlacement(int32_t axis, LayoutPosition& position, LayoutSize& size) const
{
    // On a bad axis or a missing layout the output arguments keep what the caller put in them.
    if ((axis != 0 && axis != 1) || !mLayout)
        return E_INVALIDARG;
    position = mLayout->mAxes[axis].position;
    size = mLayout->mAxes[axis].size;
    return S_OK;
}

HRESULT LControl::GetMinMaxSize(int32_t axis, LayoutLimit& minimum, LayoutLimit& maximum) const
{
    if ((axis != 0 && axis != 1) || !mLayout)
        return E_INVALIDARG;
    minimum = mLayout->mAxes[axis].minimum;
    maximum = mLayout->mAxes[axis].maximum;
    return S_OK;
}

// Stores one axis and lays the control out again. A bad axis or a missing layout stores nothing
// but still asks for the layout update before S_FALSE is returned.
HRESULT LControl::SetPlacement(int32_t axis, const LayoutPosition& position, const LayoutSize& size)
{
    if ((axis != 0 && axis != 1) || !mLayout)
    {
        UpdateLayoutRect();
        return S_FALSE;
    }
    LayoutAxis& stored = mLayout->mAxes[axis];
    // Docking moves the control in its parent's drawing order.
    if (stored.position.docked != position.docked && mParent)
        mParent->mChildren.MarkChanged();
    stored.position = position;
    stored.size = size;
    UpdateLayoutRect();
    LayoutPosition readPosition;
    LayoutSize readSize;
    // Reads back through the current descriptor, so S_OK means the values are still in force after
    // the update, not just that they were written.
    GetPlacement(axis, readPosition, readSize);
    return readPosition == position && readSize == size ? S_OK : S_FALSE;
}

// Sets both axes before the single layout update, so the control is never laid out with one new
// axis and one old one, as two SetPlacement calls would do.
HRESULT LControl::SetPlacements(const LayoutPosition& positionX, const LayoutSize& sizeX,
                                const LayoutPosition& positionY, const LayoutSize& sizeY)
{
    if (!mLayout)
        return S_FALSE;
    // Must run before the assignments below, while the old docking state can still be compared.
    if ((mLayout->mAxes[0].position.docked != positionX.docked ||
         mLayout->mAxes[1].position.docked != positionY.docked) &&
        mParent)
        mParent->mChildren.MarkChanged();
    mLayout->mAxes[0].position = positionX;
    mLayout->mAxes[0].size = sizeX;
    mLayout->mAxes[1].position = positionY;
    mLayout->mAxes[1].size = sizeY;
    UpdateLayoutRect();
    // The descriptor is fetched again after the update, so the result reflects what the control
    // holds now.
    const LayoutAxis* axes = mLayout->mAxes;
    return axes[0].position == positionX && axes[0].size == sizeX && axes[1].position == positionY &&
                   axes[1].size == sizeY
               ? S_OK
               : S_FALSE;
}

HRESULT LControl::SetMinMaxSize(int32_t axis, const LayoutLimit& minimum, const LayoutLimit& maximum)
{
    if ((axis == 0 || axis == 1) && mLayout)
    {
        mLayout->mAxes[axis].minimum = minimum;
        mLayout->mAxes[axis].maximum = maximum;
    }
    UpdateLayoutRect();
    LayoutLimit readMinimum, readMaximum;
    // GetMinMaxSize fails for a bad axis or a missing layout, and both are reported as S_FALSE
    // here.
    if (GetMinMaxSize(axis, readMinimum, readMaximum) != S_OK)
        return S_FALSE;
    return readMinimum == minimum && readMaximum == maximum ? S_OK : S_FALSE;
}

RCPtr<IControlWindow> LControl::GetLayoutWindow() const
{
    if (mControlWindow)
        return mControlWindow;
    return GetControlEnvironment().GetLayoutWindow();
}

// Computes the rectangle from the descriptor, applies the minimum, then the maximum, snaps the
// result to pixels and hands it to SetLayoutRect. Because the maximum comes last it wins a
// conflict: a fixed minimum of 200 with a fixed maximum of 150 ends at 150.
HRESULT LControl::UpdateLayoutRect()
{
    if (!mLayout)
        return E_FAIL;
    RectT<double> rect;
    if (mParent)
    {
        ComputeLayoutRect(mLayout.Get(), mParent.Get(), {}, {}, {}, rect);
    }
    else
    {
        // A root that has been created needs its own window. Before creation, GetLayoutWindow
        // falls back to the environment's window, so a size can already be computed.
        if (mCreated && !mControlWindow)
            return E_FAIL;
        RCPtr<IControlWindow> window = GetLayoutWindow();
        if (!window)
            return E_FAIL;
        RectT<int32_t> client = window->GetScreenRect();
        RectT<int32_t> virtualScreen;
        PointT<int32_t> cursor;
        IControlEnvironment& environment = GetControlEnvironment();
        environment.GetVirtualScreenRect(virtualScreen);
        environment.GetCursorPos(cursor);
        RectT<double> screen =
            RectT<int32_t>{-client.x, -client.y, virtualScreen.width, virtualScreen.height}.ToDouble();
        PointT<double> windowSize{ToLimitedDouble(client.width), ToLimitedDouble(client.height)};
        // The pointer relative to the window, subtracted in 64 bits so that extreme coordinates
        // cannot overflow: a cursor at 350 over a window at 300 gives 50.
        PointT<double> pointer{ToLimitedDouble(int64_t(cursor.x) - client.x),
                               ToLimitedDouble(int64_t(cursor.y) - client.y)};
        ComputeLayoutRect(mLayout.Get(), nullptr, screen, windowSize, pointer, rect);
    }
    PointT<double> position{rect.x, rect.y};
    PointT<double> size{rect.width, rect.height};
    // Both calls edit position and size in place. Their results are not needed, since a limit that
    // cannot be met leaves that axis as it was.
    ComputeMinSize(position, size);
    ComputeMaxSize(position, size);
    RectT<double> snapped = RectT<double>{position.x, position.y, size.x, size.y}.RoundOut();
    return SetLayoutRect({snapped.x, snapped.y}, {snapped.width, snapped.height});
}

// Raises a fixed minimum until the label text fits its box. `size` is the size ComputeMinSize is
// working on: it handles axis 0 first, so the height is measured for the width already widened.
double LControl::TextMinimum(int32_t axis, double minimum, const PointT<double>& size)
{
    RCPtr<IControlLook> look = GetCurrentLook();
    RCPtr<LFontText> text = look ? look->GetTextObject() : nullptr;
    if (!text)
        return minimum;
    const LookTextBox box = look->GetTextBox();
    // The old lines are cleared before Layout so that the new wrap setting produces fresh ones.
    auto relayout = [&](bool wrap) {
        text->mWrap = wrap;
        text->mLines.SetCount(0);
        text->mLineRects.SetCount(0);
        text->Layout();
    };
    if (axis == 0)
    {
        // The caller lets in any nonzero overflow mode, but only mode 1 widens the control.
        if (mTextOverflowX != 1)
            return minimum;
        float width = float(size.x);
        float area =
            LimitedFloat((width * box.rightRel + float(box.rightAbs)) - (width * box.leftRel + float(box.leftAbs)));
        // An earlier pass may have left the text wrapped at the maximum width; the natural width
        // is measured on unwrapped text.
        if (text->mWrap)
            relayout(/*wrap*/ false);
        double need = std::ceil(double(text->GetNaturalWidth()) - double(area));
        // The box gains only `span` pixels for each pixel of control width, hence the division
        // below. Text 88 wide in a box from 0 to 0.5 of a control 100 wide has an area of 50 and
        // needs 38 more; 38 / 0.5 = 76 makes the control 176 and the box 88.
        float span = box.rightRel - box.leftRel;
        // A text box of fixed width does not grow with the control: nothing to expand.
        if (need > 0 && span != 0)
            minimum = std::max(minimum, size.x + std::trunc(std::ceil(need / double(span))));
        // The maximum is looked at here, ahead of ComputeMaxSize, because the text must already be
        // wrapped when the height is measured. A needed width of 176 under a maximum of 150
        // becomes 150 with wrapped text.
        const LayoutLimit& maximum = mLayout->mAxes[0].maximum;
        if (!maximum.named && maximum.absOffset > 0 && minimum > maximum.absOffset)
        {
            minimum = maximum.absOffset;
            relayout(/*wrap*/ true);
        }
        return minimum;
    }
    float height = float(size.y);
    float area =
        LimitedFloat((height * box.bottomRel + float(box.bottomAbs)) - (height * box.topRel + float(box.topAbs)));
    double need = std::ceil(double(text->GetHeightForWidth(int32_t(size.x))) - double(area));
    float span = box.bottomRel - box.topRel;
    // The same growth rule as for the width: a box whose height does not depend on the control's
    // cannot be helped by a taller control.
    if (need > 0 && span != 0)
        minimum = std::max(minimum, size.y + std::trunc(std::ceil(need / double(span))));
    return minimum;
}

// Turns a limit that refers to children into the coordinate of the edge it allows. False means the
// limit has no effect: no children, an unknown name, no extent, or a size that already equals the
// extent.
bool LControl::NamedLimitEdge(const LayoutLimit& limit, int32_t axis, double anchor, double position, double size,
                              double& farEdge)
{
    int32_t count = int32_t(mChildren.GetCount());
    if (count == 0)
        return false;
    int32_t first = -1, last = -1;
    if (limit.referenceName == kChildrenReference)
    {
        first = 0;
        last = count - 1;
    }
    else
    {
        // The search does not stop at a match, so the last of several children with the same name
        // counts. Without a match both indexes stay -1, for which GetChildrenExtent returns 0.
        for (int32_t i = 0; i < count; ++i)
            if (mChildren.GetAt(uint32_t(i))->mName == limit.referenceName)
                first = last = i;
    }
    double extent = GetChildrenExtent(first, last, axis);
    if (extent <= 0 || extent == size)
        return false;
    // The near edge were the size the extent with the anchor point kept.
    double nearEdge = anchor * size + position - anchor * extent;
    // With anchor 0.5, position 10, size 50 and extent 80 the near edge is 25 + 10 - 40 = -5. A
    // relative offset of 1 and an absolute one of 5 put the far edge at 80.
    farEdge = limit.relOffset * extent + nearEdge + limit.absOffset;
    return true;
}

// Enlarges position and size in place, axis by axis, around the anchor. S_FALSE reports a change;
// E_FAIL reports an anchor that cannot reach the edge, and a change on the other axis does not
// replace it.
HRESULT LControl::ComputeMinSize(PointT<double>& position, PointT<double>& size)
{
    HRESULT result = S_OK;
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const LayoutLimit& limit = mLayout->mAxes[axis].minimum;
        double anchor = mLayout->mAxes[axis].position.anchor;
        double& p = Along(position, axis);
        double& s = Along(size, axis);
        if (!limit.named)
        {
            double minimum = limit.absOffset;
            if ((axis == 0 ? mTextOverflowX : mTextOverflowY) != 0)
                minimum = TextMinimum(axis, minimum, size);
            if (minimum > s)
            {
                // The growth is shared out by the anchor: from 100 to 140 with anchor 0.5, the
                // position moves back by 20 and the anchor point stays in place.
                double grown = minimum - s;
                s = minimum;
                p -= RoundLayout(anchor * grown);
                if (result == S_OK)
                    result = S_FALSE;
            }
            continue;
        }
        double farEdge;
        if (!NamedLimitEdge(limit, axis, anchor, p, s, farEdge))
            continue;
        if (p > farEdge)
        {
            // The near edge moves to the limit and the size grows by d / anchor. Position 50, size
            // 100, anchor 0.5 and limit 30 give position 30 and size 140, with the anchor point
            // still at 100. Anchor 0 is excluded because it would divide by zero.
            if (anchor > 0 && anchor <= 1)
            {
                double d = p - farEdge;
                p -= d;
                s += RoundLayout(d / anchor);
                if (result == S_OK)
                    result = S_FALSE;
            }
            else
            {
                result = E_FAIL;
            }
        }
        else if (farEdge > p + s)
        {
            // The mirrored case at the far side. Position 0, size 100, anchor 0.5 and limit 130
            // give k = 0.5 * 30 / 0.5 = 30, so position -30 and size 160 end at 130. Anchor 1 pins
            // the far edge and would divide by zero.
            if (anchor >= 0 && anchor < 1)
            {
                double k = RoundLayout(anchor * (farEdge - (p + s)) / (1 - anchor));
                p -= k;
                s = RoundLayout(farEdge) - p;
                if (result == S_OK)
                    result = S_FALSE;
            }
            else
            {
                result = E_FAIL;
            }
        }
    }
    return result;
}

// Counterpart of ComputeMinSize, run after it on the same position and size. It never reports a
// failure: S_OK for no change, S_FALSE for a cut on either axis.
HRESULT LControl::ComputeMaxSize(PointT<double>& position, PointT<double>& size)
{
    HRESULT result = S_OK;
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const LayoutLimit& limit = mLayout->mAxes[axis].maximum;
        double anchor = mLayout->mAxes[axis].position.anchor;
        double& p = Along(position, axis);
        double& s = Along(size, axis);
        if (!limit.named)
        {
            if (limit.absOffset != 0 && s > limit.absOffset) // 0: no maximum
            {
                // d is negative here, so the position moves forward: from 200 to 150 with anchor
                // 0.5, d is -50 and the position gains 25.
                double d = limit.absOffset - s;
                s = limit.absOffset;
                p -= RoundLayout(anchor * d);
                result = S_FALSE;
            }
            continue;
        }
        double farEdge;
        if (!NamedLimitEdge(limit, axis, anchor, p, s, farEdge))
            continue;
        // Only an edge strictly inside the control cuts it. Position 0, size 100, anchor 0.5 and
        // limit 80 give position 10 and size 70, which ends at 80.
        if (p < farEdge && farEdge < p + s)
        {
            p -= RoundLayout(anchor * (farEdge - (p + s)));
            s = RoundLayout(farEdge) - p;
            result = S_FALSE;
        }
    }
    return result;
}

// Finds how far the children first to last reach from the control's origin, then adds the look's
// margin behind its client part, giving the size the control needs to enclose them.
double LControl::GetChildrenExtent(int32_t first, int32_t last, int32_t axis)
{
    int32_t count = int32_t(mChildren.GetCount());
    // An invalid range gives 0, which NamedLimitEdge takes as no limit.
    if (first < 0 || last < 0 || first > last || last >= count)
        return 0;
    double scroll = axis == 0 ? mScrollOffset.x : mScrollOffset.y;
    double clientOrigin = Along(GetLookClientRect(-1), axis);
    double extent = 0;
    for (int32_t i = last; i >= first; --i)
    {
        const RCPtr<LControl>& child = mChildren.GetAt(uint32_t(i));
        const LLayoutDescriptor* layout = child->mLayout.Get();
        // Unclipped children may stick out of the control, so they do not count in a range. A
        // single child asked for by itself counts even when unclipped.
        if (layout && !layout->mClip && first != last)
            continue;
        double position = Along(child->mRect, axis) - scroll + clientOrigin;
        if (layout && layout->mAxes[axis].position.docked)
            position -= scroll;
        extent = std::max(extent, position + ExtentAlong(child->mRect, axis));
    }
    if (extent <= kEmptyExtent)
        return 0;
    if (RCPtr<IControlLook> look = GetCurrentLook())
    {
        PointT<int32_t> lookSize = look->GetSize();
        RectT<int32_t> client = look->GetClientRect();
        // What the look keeps beyond its client part: a look 200 wide with a client part at 4 and
        // 190 wide adds 6. The leading 4 is already in the children's positions.
        double margin =
            axis == 0 ? double(lookSize.x) - client.width - client.x : double(lookSize.y) - client.height - client.y;
        extent += Limited(margin);
    }
    return extent;
}

RectT<double> LControl::GetChildrenBounds()
{
    // In 64 bits: the edges of children far apart do not wrap, and without a child the
    // bounds are empty at the origin.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = mChildren.GetAt(i);
        const LLayoutDescriptor* layout = child->mLayout.Get();
        // A child docked on either axis is left out of the bounds altogether.
        if (layout && (layout->mAxes[0].position.docked || layout->mAxes[1].position.docked))
            continue;
        RectT<int32_t> rect = child->mRect.Round();
        left = std::min<int64_t>(left, rect.x);
        top = std::min<int64_t>(top, rect.y);
        right = std::max<int64_t>(right, int64_t(rect.x) + rect.width);
        bottom = std::max<int64_t>(bottom, int64_t(rect.y) + rect.height);
    }
    // The starting values are still in place when no child was counted, and subtracting them would
    // overflow.
    if (left > right)
        return {};
    return {ToLimitedDouble(left), ToLimitedDouble(top), ToLimitedDouble(right - left), ToLimitedDouble(bottom - top)};
}

// A negative index means the current look. With no look, or an index past the end, the control's
// whole box serves as the client part.
RectT<double> LControl::GetLookClientRect(int32_t lookIndex) const
{
    RCPtr<IControlLook> look;
    if (lookIndex < 0)
        look = GetCurrentLook();
    else if (uint32_t(lookIndex) < mLooks.GetCount())
        look = *mLooks.GetAt(uint32_t(lookIndex));
    if (!look)
        return {0, 0, mRect.width, mRect.height};
    return look->GetClientRect().ToDouble();
}

RectT<double> LControl::GetClientRect() const
{
    RectT<double> client = GetLookClientRect(-1);
    return {0, 0, client.width, client.height};
}

// The shown part of the content, in content coordinates: scrolled by 30 with a client width of
// 190, it runs from 30 to 220. The offscreen surface is placed by this rectangle.
RectT<double> LControl::GetBounds() const
{
    RectT<double> client = GetLookClientRect(-1);
    return {mScrollOffset.x, mScrollOffset.y, client.width, client.height};
}

RectT<double> LControl::GetVisibleContentRect() const
{
    return GetBounds().Round().ToDouble();
}

// Measures by really laying the control out at size 0 and then putting the old size back, so mRect
// changes twice and the effects of SetPlacement occur both times. A plain fixed minimum is
// returned without this.
double LControl::GetMinExtent(int32_t axis)
{
    if ((axis != 0 && axis != 1) || !mLayout)
        return 0;
    // A copy, not a reference: the first SetPlacement overwrites the stored axis, and the old size
    // would be lost.
    const LayoutAxis saved = mLayout->mAxes[axis];
    bool followsContent = saved.minimum.named || saved.size.reference == kSizeSibling || saved.size.relOffset != 0 ||
                          (axis == 0 ? mTextOverflowX : mTextOverflowY) != 0;
    if (!followsContent)
        return saved.minimum.absOffset;
    // Laid out at size 0, the minimum rules raise the size to what the content needs.
    SetPlacement(axis, saved.position, LayoutSize{kSizeSelf, {}, 0, 0});
    // Must be read before the next call restores the old size.
    double extent = ExtentAlong(mRect, axis);
    SetPlacement(axis, saved.position, saved.size);
    return extent;
}

double LControl::GetMaxExtent(int32_t axis)
{
    if ((axis != 0 && axis != 1) || !mLayout)
        return 0;
    const LayoutLimit& maximum = mLayout->mAxes[axis].maximum;
    // A maximum that refers to children is answered with the current extent. A fixed one of 0
    // means that there is no maximum.
    return maximum.named ? ExtentAlong(mRect, axis) : maximum.absOffset;
}

// Adds up positions to the root: each level contributes the parent's client origin and takes off
// the parent's scroll offset. The root contributes its own mRect position.
PointT<double> LControl::GetWindowOrigin() const
{
    PointT<double> origin{mRect.x, mRect.y};
    if (mParent)
    {
        PointT<double> parentOrigin = mParent->GetWindowOrigin();
        RectT<double> client = mParent->GetLookClientRect(-1);
        origin.x += parentOrigin.x + client.x - mParent->mScrollOffset.x;
        origin.y += parentOrigin.y + client.y - mParent->mScrollOffset.y;
    }
    return origin;
}

PointT<double> LControl::GetWindowToLocalOffset() const
{
    PointT<double> origin = GetWindowOrigin();
    return {-origin.x, -origin.y};
}

PointT<double> LControl::MapPointFromControl(const LControl* other, const PointT<double>& point) const
{
    // Both origins are rounded before they are subtracted, so the shift is a whole number of
    // pixels and the point keeps its fraction. Origins 10.4 and 3.6 shift by 10 - 4 = 6.
    PointT<int32_t> from = other->GetWindowOrigin().Round();
    PointT<int32_t> to = GetWindowOrigin().Round();
    return {point.x + from.x - to.x, point.y + from.y - to.y};
}

RectT<double> LControl::GetVisibleArea(const LControl*) const
{
    // The control passed in is not consulted; the area starts at the origin and extends to the
    // limit on both axes.
    return {0, 0, kIntegerDoubleLimit, kIntegerDoubleLimit};
}

int32_t LControl::OnParentSizeChanged(const PointT<double>&, const PointT<double>&)
{
    // Of the controls told about a parent's new size, only those docked on at least one axis are
    // laid out again here.
    if (mLayout && (mLayout->mAxes[0].position.docked || mLayout->mAxes[1].position.docked))
        UpdateLayoutRect();
    return 0;
}

int32_t LControl::OnPositionChanged(const RCPtr<LControl>& child)
{
    // The control's own layout may depend on its children, so it is renewed first. The surface is
    // updated afterwards even if the layout is suspended.
    if (mFollowsOthers && !mLayoutSuspended)
        UpdateLayoutRect();
    UpdateDirtyRegion(child);
    return 0;
}

int32_t LControl::WindowSized(PointT<int32_t> size)
{
    if (!mFollowsParent)
        return 0;
    PointT<double> before{mRect.width, mRect.height};
    PointT<int32_t> remembered = before.Round();
    // The flag is set just for the duration of this layout update, and only on a root.
    mFollowingWindow = !mParent;
    UpdateLayoutRect();
    mFollowingWindow = false;
    if (mParent)
        return 0;
    PointT<int32_t> after = PointT<double>{mRect.width, mRect.height}.Round();
    // Sizes are compared in whole pixels. If the window goes to 500 by 300 while a maximum holds
    // the control at 400 by 300, the control has not changed and differs from the window, so the
    // window is set back to 400 by 300. A control that did change leaves the window alone.
    if (!(after == remembered) || after == size)
        return 0;
    // The control kept a size that is not the window's: the window takes the control's.
    if (RCPtr<IControlWindow> window = GetControlWindow())
    {
        RectT<int32_t> screen = window->GetScreenRect();
        window->SetWindowRect({screen.x, screen.y, after.x, after.y});
    }
    return 0;
}
}
