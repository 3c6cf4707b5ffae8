#pragma once
// A control's children in the order they were added, with two more orders kept up to date
// lazily: drawing (clipped before unclipped, then fewer docked axes, then smaller z order) and
// tab (smaller tab stop). Both end on the position, so every sort gives the same result.
// Each child holds a counted reference to the owner, counted as one of the owner's internal
// references. GUI thread.
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <set>

namespace VX
{
class LControl;

enum ChildOrder : uint32_t
{
    kInsertionOrder = 0,
    kDrawingOrder = 1,
    kTabOrder = 2,
};

class ChildControlList
{
public:
    explicit ChildControlList(LControl* owner) : mOwner(owner) {}
    ChildControlList(const ChildControlList&) = delete;
    ChildControlList& operator=(const ChildControlList&) = delete;

    uint32_t GetCount() const { return mChildren.GetCount(); }
    // The child at `position` of an order; raises "Runtime Error" past the end or for an
    // unknown order.
    const RCPtr<LControl>& GetAt(uint32_t position, uint32_t order = kInsertionOrder);
    // Rebuilds both index orders. 0.
    HRESULT SortIndices();

    // 0; E_INVALIDARG for null; E_FAIL when a child of that name is there (nothing changes,
    // and no handle to the child is made, so a control may join while it is being built).
    // Does not detach the child from a previous parent.
    HRESULT AddChild(LControl* child);
    // The position the child had, -1 when it is not one.
    int32_t RemoveChild(const LControl* child);
    // 0 when something was removed, 1 when the list was empty.
    HRESULT RemoveAll();
    // The position of the child in an order, -1 when it is not one.
    int32_t IndexOf(const LControl* child, uint32_t order);
    // A child's layout changed in a way that moves it in an order.
    void MarkChanged() { ++mChangeCount; }
    // Renames the child and, in the layouts of the children after it, the references to its
    // old name. 0; 1 when it has the name already; E_FAIL when a child has the new name;
    // E_INVALIDARG when it is not one of the children.
    HRESULT RenameChild(const RCPtr<LControl>& child, const StringW& name);

private:
    // Everything a removal changes, for the child at `position`.
    void RemoveAt(uint32_t position);
    static bool DrawsBefore(const LControl& a, const LControl& b);
    static bool TabsBefore(const LControl& a, const LControl& b);

    RCPtrArray<LControl> mChildren;
    Array<uint32_t> mTabOrder;
    Array<uint32_t> mDrawingOrder;
    // The children's names, so that a control joining many siblings is checked against them
    // in log N steps, not N.
    std::set<StringW> mNames;
    int32_t mChangeCount = 1;
    int32_t mSortedCount = 0;
    LControl* const mOwner;
};
}
