/*
 * Keeps the children in one insertion-order array and answers the drawing and tab orders through
 * arrays of indices into it. A change only raises mChangeCount; GetAt rebuilds both index arrays
 * when mSortedCount differs from it. Adding a child also updates the name set, its parent link,
 * the owner's internal-reference count and the unclipped counts up the tree, and a removal must
 * undo exactly that.
 */
#include "ZIZizuzorir/ControlBase/ChildControlList.h"

#include "ZIZizuzorir/ControlBase/Control.h"

#include <algorithm>

namespace VX
{
namespace
{
int32_t DockedAxes(const LLayoutDescriptor* layout)
{
    return layout ? int32_t(layout->mAxes[0].position.docked) + int32_t(layout->mAxes[1].position.docked) : 0;
}

bool IsUnclipped(const LControl& control)
{
    return control.GetLayout() && !control.GetLayout()->mClip;
}
}

// A child without a layout counts as clipped, undocked and at z order 0. Docking outranks z order:
// an undocked child with z 5 comes before one docked on one axis with z 1.
bool ChildControlList::DrawsBefore(const LControl& a, const LControl& b)
{
    bool aClipped = !IsUnclipped(a);
    bool bClipped = !IsUnclipped(b);
    if (aClipped != bClipped)
        return aClipped;
    int32_t aDocked = DockedAxes(a.GetLayout().Get());
    int32_t bDocked = DockedAxes(b.GetLayout().Get());
    if (aDocked != bDocked)
        return aDocked < bDocked;
    int32_t aZ = a.GetLayout() ? a.GetLayout()->mZOrder : 0;
    int32_t bZ = b.GetLayout() ? b.GetLayout()->mZOrder : 0;
    return aZ < bZ;
}

bool ChildControlList::TabsBefore(const LControl& a, const LControl& b)
{
    int32_t aStop = a.GetLayout() ? a.GetLayout()->mTabStop : 0;
    int32_t bStop = b.GetLayout() ? b.GetLayout()->mTabStop : 0;
    return aStop < bStop;
}

HRESULT ChildControlList::SortIndices()
{
    uint32_t count = mChildren.GetCount();
    const RCPtr<LControl>* children = mChildren.GetAt(0);
    auto sort = [&](Array<uint32_t>& order, bool (*before)(const LControl&, const LControl&)) {
        order.SetCount(count);
        for (uint32_t i = 0; i < count; ++i)
            *order.GetAt(i) = i;
        if (count > 1)
            std::sort(order.GetAt(0), order.GetAt(0) + count, [&](uint32_t a, uint32_t b) {
                if (before(*children[a], *children[b]))
                    return true;
                if (before(*children[b], *children[a]))
                    return false;
                // Ties fall back to the position, because std::sort may otherwise leave equal
                // children in any order.
                return a < b;
            });
    };
    sort(mTabOrder, &TabsBefore);
    sort(mDrawingOrder, &DrawsBefore);
    mSortedCount = mChangeCount;
    return S_OK;
}

const RCPtr<LControl>& ChildControlList::GetAt(uint32_t position, uint32_t order)
{
    if (position >= mChildren.GetCount())
        VX_THROW_RUNTIME_ERROR();
    if (order == kInsertionOrder)
        return *mChildren.GetAt(position);
    if (order != kDrawingOrder && order != kTabOrder)
        VX_THROW_RUNTIME_ERROR();
    if (mSortedCount != mChangeCount)
        SortIndices();
    const Array<uint32_t>& indices = order == kDrawingOrder ? mDrawingOrder : mTabOrder;
    return *mChildren.GetAt(*indices.GetAt(position));
}

int32_t ChildControlList::IndexOf(const LControl* child, uint32_t order)
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        if (GetAt(i, order).Get() == child)
            return int32_t(i);
    return -1;
}

HRESULT ChildControlList::AddChild(LControl* child)
{
    if (!child)
        return E_INVALIDARG;
    if (!mNames.insert(child->GetName()).second)
        return E_FAIL;
    // The child brings its whole subtree's share: unclipped itself with two unclipped descendants,
    // it raises the owner and each ancestor by 3.
    for (int32_t i = child->mUnclippedCount + (IsUnclipped(*child) ? 1 : 0); i-- > 0;)
        mOwner->IncrementUnclippedCount();
    child->mParent = mOwner;
    mOwner->AddInternalReference();
    mChildren.Add(RCPtr<LControl>(child));
    ++mChangeCount;
    return S_OK;
}

void ChildControlList::RemoveAt(uint32_t position)
{
    RCPtr<LControl> child = *mChildren.GetAt(position); // held until the owner has been told
    for (int32_t i = child->mUnclippedCount + (IsUnclipped(*child) ? 1 : 0); i-- > 0;)
        mOwner->DecrementUnclippedCount();
    // The internal count drops before the parent link is cleared, and in AddChild it rises after
    // the link is set, so it does not exceed the references really held.
    mOwner->DropInternalReference();
    child->mParent = nullptr;
    mNames.erase(child->GetName());
    mChildren.RemoveItems(position, 1);
    ++mChangeCount;
    // Called last, when list, names and counts agree again.
    mOwner->OnChildRemoved(child, int32_t(position));
}

int32_t ChildControlList::RemoveChild(const LControl* child)
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        if (mChildren.GetAt(i)->Get() == child)
        {
            RemoveAt(i);
            return int32_t(i);
        }
    return -1;
}

HRESULT ChildControlList::RemoveAll()
{
    if (mChildren.GetCount() == 0)
        return S_FALSE;
    // Of four children, if removing index 3 makes the hook remove one more, two remain: index 2 is
    // skipped and index 1 is next.
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        if (i < mChildren.GetCount()) // OnChildRemoved may have removed more
            RemoveAt(i);
    return S_OK;
}
}
