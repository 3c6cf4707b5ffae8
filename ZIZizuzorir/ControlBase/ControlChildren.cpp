// How a control joins and leaves a parent, and its children looked up by name and tab order.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
// The old parent is left before the new one is asked, so a refused move does not put the control
// back. A null parent only detaches, which is how Close() takes a child out.
HRESULT LControl::SetParent(const RCPtr<LControl>& parent)
{
    if (parent.Get() == mParent.Get())
        return S_FALSE;
    if (mParent)
    {
        // Must come before RemoveChild, while the control still has its place under the old
        // parent.
        InvalidateRect({0, 0, mRect.width, mRect.height}, !mLayout || mLayout->mClip);
        mParent->mChildren.RemoveChild(this);
    }
    else
    {
        mControlWindow = nullptr; // a top-level control that gets a parent stops being a window's
    }
    if (!parent)
        return S_OK;
    // Children waiting for removal are still in the list, and one of them could hold the name that
    // AddChild would refuse.
    parent->RemoveDeferredChildren();
    // A refusal (a child of that name is there) leaves the control without a parent; the
    // caller hears of it instead of a success it cannot tell from one.
    return parent->mChildren.AddChild(this);
}

RCPtr<LControl> LControl::GetChildControl(const StringW& name) const
{
    auto& children = const_cast<ChildControlList&>(mChildren);
    for (uint32_t i = children.GetCount(); i-- > 0;)
        if (children.GetAt(i)->mName == name)
            return children.GetAt(i);
    return nullptr;
}

int32_t LControl::GetDescendants(RCPtrArray<LControl>& out) const
{
    out.SetCount(0);
    auto& children = const_cast<ChildControlList&>(mChildren);
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = children.GetAt(i);
        out.Add(child);
        // The recursive call empties the array it is given, so each subtree needs its own. With
        // children A (holding A1) and B the result is A, A1, B.
        RCPtrArray<LControl> below;
        child->GetDescendants(below);
        out.Append(below);
    }
    return int32_t(out.GetCount());
}

int32_t LControl::FindDescendantsByName(const StringW& name, RCPtrArray<LControl>& out) const
{
    out.SetCount(0);
    auto& children = const_cast<ChildControlList&>(mChildren);
    for (uint32_t i = children.GetCount(); i-- > 0;)
    {
        const RCPtr<LControl>& child = children.GetAt(i);
        if (child->mName == name)
            out.Add(child);
        RCPtrArray<LControl> below;
        child->FindDescendantsByName(name, below);
        for (uint32_t j = below.GetCount(); j-- > 0;)
            out.Add(*below.GetAt(j));
    }
    return int32_t(out.GetCount());
}

// Wraps around the tab order. The child itself is returned only when it has no siblings; if none
// of its siblings qualifies, the result is null.
RCPtr<LControl> LControl::FindChild(const RCPtr<LControl>& child, bool backwards)
{
    if (!child || child->mParent.Get() != this)
        return nullptr;
    auto qualifies = [](const LControl& candidate) {
        return candidate.IsDisplayed(1) && candidate.IsEnabled(/*withAncestors*/ false) &&
               (!candidate.mParent || candidate.mParent->IsEnabled(/*withAncestors*/ true));
    };
    int32_t count = int32_t(mChildren.GetCount());
    int32_t start = mChildren.IndexOf(child.Get(), kTabOrder);
    // Adding count - 1 steps back without a negative remainder: with 4 children, position 0 goes
    // to 3.
    auto step = [&](int32_t position) { return (position + (backwards ? count - 1 : 1)) % count; };
    int32_t next = step(start);
    if (next == start)
        return qualifies(*child) ? child : nullptr;
    for (int32_t position = next; position != start; position = step(position))
    {
        const RCPtr<LControl>& candidate = mChildren.GetAt(uint32_t(position), kTabOrder);
        if (qualifies(*candidate))
            return candidate;
    }
    return nullptr;
}

// Only hides and queues the child; it stays in mChildren until RemoveDeferredChildren closes it.
HRESULT LControl::RemoveChildDeferred(const RCPtr<LControl>& child)
{
    if (!child || child->mParent.Get() != this)
        return E_INVALIDARG;
    if (child->mCaptured)
        child->ReleaseCapture();
    child->SetVisible(false);
    int32_t index = mDeferredRemovals.Add(child);
    if (index < 0)
        return E_INVALIDARG;
    // Only the first entry asks for idle notification, matching the single DisableIdleNotification
    // once the queue is empty.
    if (index == 0)
        EnableIdleNotification();
    return S_OK;
}

HRESULT LControl::RemoveDeferredChildren()
{
    uint32_t queued = mDeferredRemovals.GetCount();
    if (queued == 0)
        return S_OK;
    // Bounded by the count at entry, so children queued during a Close wait for the next pass and
    // idle notification stays on.
    for (uint32_t i = 0; i < queued && mDeferredRemovals.GetCount() > 0; ++i)
    {
        RCPtr<LControl> child = *mDeferredRemovals.GetAt(0);
        // The entry stays queued while it closes, so a removal requested meanwhile gets index 1 or
        // higher and does not enable idle notification twice.
        child->Close();
        mDeferredRemovals.RemoveItems(0, 1);
    }
    if (mDeferredRemovals.GetCount() == 0)
        DisableIdleNotification();
    return S_OK;
}
}
