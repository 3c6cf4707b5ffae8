// Which control lies under a point (controls not clipped to their parents lying above the
// rest, by z order), which one takes a dragged control, a control's looks as the hit test and
// the drawing see them, and the text descriptor its label gets from its font and looks.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"

#include <climits>

namespace VX
{
namespace
{
// A missing layout counts as clipped, so a control that is not clipped surely has a layout to
// read.
bool IsClipped(const LLayoutDescriptor* layout)
{
    return !layout || layout->mClip;
}

// The right and bottom edges lie outside: x 10 with width 5 covers 10 to 14. The sums are 64-bit
// so that a large rectangle cannot overflow.
bool Inside(const PointT<int32_t>& point, const RectT<int32_t>& rect)
{
    return point.x >= rect.x && int64_t(point.x) < int64_t(rect.x) + rect.width && point.y >= rect.y &&
           int64_t(point.y) < int64_t(rect.y) + rect.height;
}

bool DockedOnBothAxes(const LLayoutDescriptor* layout)
{
    return layout && layout->mAxes[0].position.docked && layout->mAxes[1].position.docked;
}

// The fields the override sets; a relative size scales the size so far.
void ApplyFontOverrides(LFontDescriptor& font, const LFontDescriptor& overrides)
{
    if (!overrides.mFamily.IsEmpty())
        font.mFamily = overrides.mFamily;
    if (overrides.mStyle != -1)
        font.mStyle = overrides.mStyle;
    // A size of 0 means not set. A relative 1.5 turns 12 into 18, while an absolute size replaces
    // what earlier looks gave.
    if (overrides.mSize != 0)
        font.mSize = overrides.mSizeIsRelative ? overrides.mSize * font.mSize : overrides.mSize;
    if (overrides.mXOverflow != kTextOverflowNotSet)
        font.mXOverflow = overrides.mXOverflow;
    if (overrides.mYOverflow != kTextOverflowNotSet)
        font.mYOverflow = overrides.mYOverflow;
}
}

// A look without a weight entry counts as weight 0, and so as not shown.
float LControl::GetLookWeight(uint32_t index) const
{
    return index < mLookWeights.GetCount() ? *mLookWeights.GetAt(index) : 0.0f;
}

// An index out of range, such as -1, means the current look. A null entry within range is returned
// as null.
RCPtr<IControlLook> LControl::GetLook(int32_t index) const
{
    if (index >= 0 && uint32_t(index) < mLooks.GetCount())
        return *mLooks.GetAt(uint32_t(index));
    return GetCurrentLook();
}

int32_t LControl::GetLookIndex() const
{
    for (uint32_t i = 0; i < mLooks.GetCount(); ++i)
        if (*mLooks.GetAt(i) && GetLookWeight(i) > 0)
            return int32_t(i);
    return -1;
}

// Without a look the top byte is 0, which HitTest reads as nothing at that point.
uint32_t LControl::GetLookColorAtPoint(const PointT<int32_t>& point, int32_t lookIndex) const
{
    RCPtr<IControlLook> look = GetLook(lookIndex);
    return look ? look->GetColorAtPoint(point) : 0x00FFFFFFu;
}

void LControl::ClearLookRegions()
{
    for (uint32_t i = mLooks.GetCount(); i-- > 0;)
        ClearLookRegion(int32_t(i));
}

void LControl::ClearLookRegion(int32_t lookIndex)
{
    if (RCPtr<IControlLook> look = GetLook(lookIndex))
        look->GetRegion().RemoveAll();
}

// Gives look a the control's whole area less the region of look b. If both are the same look, its
// region is turned into its complement.
HRESULT LControl::SetLookRegionOutside(int32_t a, int32_t b)
{
    RCPtr<IControlLook> limited = GetLook(a), other = GetLook(b);
    if (!limited || !other)
        return E_INVALIDARG;
    // A copy first: the two may be one look.
    RectList subtracted;
    subtracted.AppendAll(other->GetRegion());
    RectList& region = limited->GetRegion();
    region.RemoveAll();
    // Adding 0.5 before the cast rounds the size to the nearest whole unit.
    region.AddRect(EdgeRect{0, 0, int32_t(mRect.width + 0.5), int32_t(mRect.height + 0.5)});
    region.SubtractList(subtracted);
    region.Optimize();
    InvalidateAll();
    return S_OK;
}

RCPtr<LLookTextDescriptor> LControl::GetEffectiveTextDescriptor() const
{
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    if (mFont)
    {
        font->mFamily = mFont->GetFamily();
        font->mStyle = mFont->GetStyle();
        font->mSize = mFont->GetSize();
    }
    font->mXOverflow = mTextOverflowX;
    font->mYOverflow = mTextOverflowY;
    // The last look first, so that the lowest-indexed look's overrides win.
    const LLookTextDescriptor* text = nullptr;
    for (uint32_t i = mLooks.GetCount(); i-- > 0;)
    {
        const RCPtr<IControlLook>& look = *mLooks.GetAt(i);
        const LLookTextDescriptor* lookText = look && GetLookWeight(i) != 0 ? look->GetTextDescriptor() : nullptr;
        if (!lookText)
            continue;
        // Ends as the lowest-indexed shown look with a descriptor, which supplies the placement
        // and the foreground part, while font overrides add up over all such looks.
        text = lookText;
        if (text->mFont)
            ApplyFontOverrides(*font, *text->mFont);
    }
    if (!text || !text->mForegroundPart)
        return nullptr;
    return RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(text->mPlacement, text->mForegroundPart, font.Get()));
}

bool LControl::ContainsPoint(const PointT<int32_t>& point) const
{
    // The point is relative to the rounded origin, but is tested against the unrounded rectangle.
    // With x 10.4 and width 5 the origin is 10, so points 1 to 5 are inside and 0 is not.
    PointT<int32_t> origin = PointT<double>{mRect.x, mRect.y}.Round();
    double x = ToLimitedDouble(int64_t(point.x) + origin.x);
    double y = ToLimitedDouble(int64_t(point.y) + origin.y);
    return mRect.x <= x && x < mRect.x + mRect.width && mRect.y <= y && y < mRect.y + mRect.height;
}

// True means that the point passes through: no shown look has a colour there with a non-zero top
// byte. A control without looks is therefore never hit itself.
bool LControl::HitTest(const PointT<int32_t>& point) const
{
    for (uint32_t i = 0; i < mLooks.GetCount(); ++i)
        if (GetLookWeight(i) > 0 && (GetLookColorAtPoint(point, int32_t(i)) >> 24) != 0)
            return false;
    return true;
}

// The highest z order among this control and its ancestors that are not clipped. INT32_MIN means
// that the whole chain is clipped.
int32_t LControl::GetUnclippedZLevel() const
{
    int32_t level = INT32_MIN;
    for (const LControl* control = this; control; control = control->mParent.Get())
        if (!IsClipped(control->mLayout.Get()) && control->mLayout->mZOrder > level)
            level = control->mLayout->mZOrder;
    return level;
}

// The point is in this control's own coordinates. The search flag stays true only while the point
// lies in every control on the way down, and level carries the z level a later hit must beat.
void LControl::GetControlAtPoint(RCPtr<LControl>& found, const PointT<int32_t>& point, bool search,
                                 PointT<int32_t>& localPoint, int32_t& level)
{
    localPoint = {};
    found = nullptr;
    if (!mLayout || !mLayout->mVisible || !(mRect.width > 0) || !(mRect.height > 0))
        return;
    bool contains = ContainsPoint(point);
    // Outside the rectangle only an unclipped descendant could still be hit.
    if (!contains && mUnclippedCount == 0)
        return;
    if (mChildren.GetCount() > 0)
    {
        RCPtr<LControl> best;
        const int32_t ownLevel = GetUnclippedZLevel();
        for (uint32_t i = 0; i < mLooks.GetCount() && !best; ++i)
        {
            if (!(GetLookWeight(i) > 0))
                continue;
            RectT<int32_t> client = GetLookClientRect(int32_t(i)).Round();
            bool inside = Inside(point, client);
            PointT<int32_t> scroll = mScrollOffset.Round();
            // With the point at 50, a scroll of 20 and the client area at 5, the content position
            // is 65; a child at 60 is then asked about 5.
            PointT<int32_t> content{point.x + scroll.x - client.x, point.y + scroll.y - client.y};
            // Backward through the drawing order, so what is drawn last is asked first.
            for (uint32_t k = mChildren.GetCount(); k-- > 0;)
            {
                RCPtr<LControl> child = mChildren.GetAt(k, kDrawingOrder);
                const LLayoutDescriptor* layout = child->mLayout.Get();
                // Once there is a hit, only children that are unclipped or have unclipped
                // descendants are still asked, since only these can lie on a higher level.
                bool ask = (!best &&
                            ((contains && search && (DockedOnBothAxes(layout) || inside)) || ownLevel != INT32_MIN)) ||
                           !IsClipped(layout) || child->mUnclippedCount >= 1;
                if (!ask)
                    continue;
                PointT<int32_t> origin = PointT<double>{child->mRect.x, child->mRect.y}.Round();
                RCPtr<LControl> hit;
                PointT<int32_t> hitPoint;
                child->GetControlAtPoint(hit, {content.x - origin.x, content.y - origin.y}, search && contains,
                                         hitPoint, level);
                // On equal levels the earlier hit stays, being drawn later.
                if (!hit || (best && hit->GetUnclippedZLevel() <= best->GetUnclippedZLevel()))
                    continue;
                best = hit;
                localPoint = hitPoint;
            }
        }
        if (best)
        {
            level = best->GetUnclippedZLevel();
            found = best;
            return;
        }
        localPoint = {};
    }
    int32_t ownLevel = GetUnclippedZLevel();
    bool outsideParent = false;
    // A clipped control counts only within its parent's client area. One docked on both axes is
    // exempt, as it is when the children are asked above.
    if (mParent && !DockedOnBothAxes(mLayout.Get()) && IsClipped(mLayout.Get()))
    {
        PointT<int32_t> inParent =
            mParent->MapPointFromControl(this, PointT<double>{double(point.x), double(point.y)}).Round();
        outsideParent = !Inside(inParent, mParent->GetLookClientRect(-1).Round());
    }
    // A wholly clipped chain needs the search flag; any other has to lie above the level reached
    // so far.
    if (!HitTest(point) && !mIgnoresPointer && contains && !outsideParent &&
        (ownLevel == INT32_MIN ? search : level < ownLevel))
    {
        localPoint = point;
        level = ownLevel;
        found = this;
    }
}

// Climbs from a clipped control to its parent. At an unclipped one it looks underneath instead:
// that control and its descendants ignore the pointer while the window is asked again at the same
// point.
RCPtr<LControl> LControl::FindDropTarget(const RCPtr<LControl>& dragged, const PointT<double>& windowPoint)
{
    RCPtr<IControlWindow> window = GetControlWindow();
    RCPtrArray<LControl> visited;
    RCPtr<LControl> current(this);
    auto ignore = [&](bool ignores) {
        if (dragged)
            dragged->mIgnoresPointer = ignores;
        for (uint32_t i = 0; i < visited.GetCount(); ++i)
            (*visited.GetAt(i))->mIgnoresPointer = ignores;
    };
    while (current)
    {
        if (current->AcceptsDraggedControl(dragged))
            return current;
        if (IsClipped(current->mLayout.Get()))
        {
            current = current->mParent;
            continue;
        }
        // Stops the search when the climb returns to a control already looked under, which would
        // otherwise repeat without end.
        if (visited.FindItem(current.Get()) >= 0)
            return nullptr;
        RCPtrArray<LControl> below;
        current->GetDescendants(below);
        // The list grows with each round, so each query reaches past all the layers refused
        // before.
        visited.Add(current);
        visited.Append(below);
        ignore(true);
        RCPtr<LControl> answer;
        PointT<int32_t> local;
        if (window)
            answer = window->GetControlAtPoint(windowPoint.Round(), local);
        current = answer && visited.FindItem(answer.Get()) < 0 ? answer : nullptr;
        ignore(false);
    }
    return nullptr;
}
}
