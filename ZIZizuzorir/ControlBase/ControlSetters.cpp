// What code outside a control's skin changes of how it looks and where it lies: look weights,
// regions and bitmaps, placement and limit records, drag settings and a child's name. Each
// setter edits the control's own objects and then invalidates or lays out what the change
// needs.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"

namespace VX
{
namespace
{
// Different, a NaN counting as different from everything.
bool Differs(float a, float b)
{
    return !(a == b);
}
}

// A weight outside 0..1, or a NaN, leaves the look's own weight alone, yet exclusive still sets
// the others to 0. So a weight of -1 with exclusive clears every other look and keeps this one as
// it is.
HRESULT LControl::SetLookWeight(uint32_t index, float weight, bool exclusive)
{
    if (index >= mLookWeights.GetCount())
        return E_INVALIDARG;
    bool changed = false;
    if (weight >= 0 && weight <= 1)
    {
        changed = Differs(*mLookWeights.GetAt(index), weight);
        *mLookWeights.GetAt(index) = weight;
    }
    if (exclusive)
        for (uint32_t i = mLookWeights.GetCount(); i-- > 0;)
            if (i != index)
            {
                changed = changed || Differs(*mLookWeights.GetAt(i), 0.0f);
                *mLookWeights.GetAt(i) = 0.0f;
            }
    // Setting the weights that are already there costs no redraw.
    if (changed)
        InvalidateAll();
    return S_OK;
}

HRESULT LControl::SetLookRegion(int32_t lookIndex, const RectList& region)
{
    RCPtr<IControlLook> look = GetLook(lookIndex);
    if (!look)
        return E_INVALIDARG;
    look->GetRegion().RemoveAll();
    look->GetRegion().AppendAll(region);
    InvalidateAll();
    return S_OK;
}

HRESULT LControl::SetLookBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, int32_t lookIndex,
                                bool replacesClient)
{
    RCPtr<IControlLook> look = GetLook(lookIndex);
    HRESULT result = look ? look->SetBitmap(bitmap, resizeType, replacesClient) : E_FAIL;
    // S_FALSE from the look means no redraw. A bitmap set on a look other than the current one
    // needs none either.
    if (result != S_FALSE && lookIndex == GetLookIndex())
        InvalidateAll();
    return result;
}

// Goes from the last look to the first and stops at the first failure; looks already handled keep
// the new bitmap. The result is that of the look handled last, or S_OK when there was none.
HRESULT LControl::SetAllLooksBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool replacesClient)
{
    int32_t current = GetLookIndex();
    HRESULT result = S_OK;
    for (uint32_t i = mLooks.GetCount(); i-- > 0 && result >= 0;)
    {
        // A skin may leave a slot without a look, so null entries are passed over.
        const RCPtr<IControlLook>& look = *mLooks.GetAt(i);
        if (!look)
            continue;
        result = look->SetBitmap(bitmap, resizeType, replacesClient);
        if (result != S_FALSE && int32_t(i) == current)
            InvalidateAll();
    }
    return result;
}

HRESULT LControl::SetLookClientPart(const RCPtr<LVisualPart>& part, int32_t lookIndex)
{
    RCPtr<IControlLook> look = GetLook(lookIndex);
    if (!look)
        return E_FAIL;
    if (!part)
        return E_INVALIDARG;
    if (look->GetTextPart().Get() != part.Get())
        look->SetTextPart(part);
    return S_OK;
}

// The values are stored unchecked. Mode 0 lets a drag still end in a click and moves nothing; for
// a fling, flags 1 scrolls horizontally, 2 vertically and 3 both ways.
HRESULT LControl::SetDragMode(int32_t mode, int32_t flags)
{
    mDragMode = mode;
    mDragFlags = flags;
    return S_OK;
}

// Compared with the larger of the two axis distances. With a threshold of 4, a press at (10, 10)
// turns into a drag at (13, 14) but not at (13, 13).
HRESULT LControl::SetDragThreshold(int32_t threshold)
{
    if (threshold < 0)
        return E_INVALIDARG;
    mDragThreshold = threshold;
    return S_OK;
}

// Names are unique within the list, since siblings refer to each other by name in their layouts.
// All checks come before the first change, so a refused rename leaves the list as it was.
HRESULT ChildControlList::RenameChild(const RCPtr<LControl>& child, const StringW& name)
{
    if (!child)
        return E_INVALIDARG;
    if (&child->mName == &name || child->mName == name)
        return S_FALSE;
    if (mNames.count(name))
        return E_FAIL;
    int32_t index = -1;
    for (uint32_t i = mChildren.GetCount(); i-- > 0 && index < 0;)
        if (mChildren.GetAt(i)->Get() == child.Get())
            index = int32_t(i);
    if (index < 0)
        return E_INVALIDARG;
    // A copy, because the child's own string is overwritten below while the old name is still
    // needed to find the references.
    const StringW old = child->mName;
    mNames.erase(old);
    mNames.insert(name);
    child->mName = name;
    // Only the siblings after it may refer to it.
    for (uint32_t i = uint32_t(index) + 1; i < mChildren.GetCount(); ++i)
    {
        LLayoutDescriptor* layout = (*mChildren.GetAt(i))->mLayout.Get();
        if (!layout)
            continue;
        for (LayoutAxis& axis : layout->mAxes)
        {
            // Position and size may refer to different siblings, so each is compared on its own,
            // for both axes.
            if (axis.position.referenceName == old)
                axis.position.referenceName = name;
            if (axis.size.referenceName == old)
                axis.size.referenceName = name;
        }
    }
    return S_OK;
}
}
