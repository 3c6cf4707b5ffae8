// Which control of a window holds the keyboard focus: whether a control may hold it, how it is
// given and taken away with the contains-focus marks of the ancestors, how Tab and Ctrl+Tab move
// it through the tree, and how a key the focused control left unhandled is offered to its
// siblings.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace VX
{
namespace
{
// A null control gives false. The two tests exclude each other: CanReceiveFocus, for a control
// that takes the focus itself, needs CanTakeFocus, for one that passes it to a child, to be false.
bool CanHoldFocus(const RCPtr<LControl>& control)
{
    return control && (control->CanReceiveFocus() || control->CanTakeFocus());
}
}

// With ancestors, the walk tests a control's own mark before its boundary flag, so a mark on the
// boundary still counts while those above it do not.
bool LControl::IsNotFocusable(bool withAncestors) const
{
    if (!withAncestors)
        return mNotFocusable;
    for (const LControl* control = this; control; control = control->mParent.Get())
    {
        if (control->mNotFocusable)
            return true;
        if (control->mFocusBoundary)
            break;
    }
    return false;
}

// Recurses through CanHoldFocus, so one call may walk the whole subtree. True means that some
// child can hold the focus, and SetFocus then hands it down instead of keeping it here.
bool LControl::CanTakeFocus()
{
    if (!IsUsable() || mNotFocusable)
        return false;
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        if (CanHoldFocus(mChildren.GetAt(i)))
            return true;
    return false;
}

bool LControl::CanReceiveFocus()
{
    // A focus boundary escapes the marks of its ancestors, but not its own.
    return IsUsable() && !CanTakeFocus() && !mNotFocusable &&
           (!mParent || mFocusBoundary || !mParent->IsNotFocusable(/*withAncestors*/ true));
}

// Reads the children's marks and not this control's, so SetFocus and KillFocus can clear
// mContainsFocus first and still find the branch to act on.
RCPtr<LControl> LControl::GetFocusChild() const
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
    {
        const RCPtr<LControl>& child = const_cast<ChildControlList&>(mChildren).GetAt(i);
        if (child->HasOrContainsFocus())
            return child;
    }
    return nullptr;
}

RCPtr<LControl> LControl::GetFirstFocusableChild()
{
    uint32_t count = mChildren.GetCount();
    if (count == 0)
        return nullptr;
    RCPtr<LControl> start = mChildren.GetAt(0, kTabOrder);
    if (CanHoldFocus(start))
        return start;
    // FindChild wraps round, so meeting the start again means that no child qualifies.
    for (RCPtr<LControl> next = FindChild(start, false); next && next != start; next = FindChild(next, false))
        if (CanHoldFocus(next))
            return next;
    return nullptr;
}

RCPtr<LControl> LControl::GetLastFocusableChild()
{
    uint32_t count = mChildren.GetCount();
    if (count == 0)
        return nullptr;
    RCPtr<LControl> start = mChildren.GetAt(count - 1, kTabOrder);
    if (CanHoldFocus(start))
        return start;
    for (RCPtr<LControl> next = FindChild(start, true); next && next != start; next = FindChild(next, true))
        if (CanHoldFocus(next))
            return next;
    return nullptr;
}

// Settles the focus on this control or, when children can hold it, on a descendant; forward picks
// the first or the last of them. S_FALSE is a success code, yet means that the focus did not land
// here.
HRESULT LControl::SetFocus(bool forward)
{
    RCPtr<LControl> self(this);
    RCPtr<IControlWindow> window = GetControlWindow();
    // The present holder may refuse. It is asked before any mark changes, so a refusal leaves the
    // tree as it was.
    if (!mHasFocus && window)
        if (RCPtr<LControl> holder = window->GetFocusControl())
            if (!holder->CanReleaseFocus())
                return E_FAIL;
    if (mHasFocus && CanReceiveFocus())
        return S_OK;
    if (CanTakeFocus())
    {
        // Focus already inside stays in its branch. Only when that child can no longer hold it
        // does the code go on to the first or last focusable child.
        if (mContainsFocus)
        {
            RCPtr<LControl> holder = GetFocusChild();
            if (!holder)
                return E_FAIL;
            if (CanHoldFocus(holder))
                return holder->SetFocus(forward);
        }
        RCPtr<LControl> child = forward ? GetFirstFocusableChild() : GetLastFocusableChild();
        return child ? child->SetFocus(forward) : E_FAIL;
    }
    if (CanReceiveFocus())
    {
        mHasFocus = true;
        HRESULT outcome = S_OK;
        // The focus moves up from a descendant to this control. The ancestors are marked already,
        // so only the old branch has to be cleared and the parent is not told.
        if (mContainsFocus)
        {
            mContainsFocus = false;
            RCPtr<LControl> holder = GetFocusChild();
            if (holder)
                holder->KillFocus();
            else
                outcome = E_FAIL;
        }
        else if (mParent)
            mParent->OnChildFocused(self);
        // Comes after the old holder's KillFocus, which clears the window's focus only while the
        // window still names that holder.
        if (window)
            window->SetFocusControl(self);
        CheckConditions();
        return outcome;
    }
    // The control can hold the focus in no way: the top of the tree settles it on a control
    // that still can, unless the top is this control itself.
    RCPtr<LControl> top = GetRootControl();
    if (!mHasFocus && top != self && top->HasOrContainsFocus())
        return top->SetFocus(true);
    // A control that can no longer hold the focus gives it up. KillFocus can call
    // SaveAndClearFocus, so ForgetSavedFocus has to follow it.
    if (HasOrContainsFocus())
    {
        KillFocus();
        if (window)
            window->ForgetSavedFocus(this);
    }
    return S_FALSE;
}

// Climbs from the newly focused child, marking ancestors up to the first that already held or
// contained the focus. If root contains A with the focused x, and B with y, focusing y marks B;
// root, marked before, then kills the focus in A and so in x.
bool LControl::OnChildFocused(const RCPtr<LControl>& child)
{
    RCPtr<LControl> self(this);
    HRESULT outcome = E_FAIL;
    if (!mContainsFocus)
    {
        mContainsFocus = true;
        outcome = S_OK;
        // This control held the focus itself, so its ancestors are marked already and the climb
        // ends here.
        if (mHasFocus)
            mHasFocus = false;
        else if (mParent && !mParent->OnChildFocused(self))
            outcome = E_FAIL;
        CheckConditions();
    }
    else
        for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        {
            RCPtr<LControl> other = mChildren.GetAt(i);
            if (other == child || !other->HasOrContainsFocus())
                continue;
            outcome = other->KillFocus() ? S_OK : E_FAIL;
            // One branch at most holds the old focus, so the search ends with it.
            break;
        }
    return outcome >= 0;
}

// Works downward only, along the marked children to the holder, and leaves the ancestors' marks
// alone. True means that a holder was found and cleared.
bool LControl::KillFocus()
{
    RCPtr<LControl> self(this);
    if (mHasFocus)
    {
        mHasFocus = false;
        CheckConditions();
        if (RCPtr<IControlWindow> window = GetControlWindow())
            if (window->GetFocusControl() == self)
                window->SaveAndClearFocus();
        return true;
    }
    mContainsFocus = false;
    RCPtr<LControl> holder = GetFocusChild();
    bool killed = holder && holder->KillFocus();
    CheckConditions();
    return killed;
}

void LControl::SetNotFocusable(bool notFocusable)
{
    int32_t tabStop = mLayout ? mLayout->mTabStop : 0;
    // The sign of the tab stop mirrors the flag: negative means not focusable. Without a layout
    // there is no sign to keep in step.
    bool signAgrees = !mLayout || (tabStop < 0) == notFocusable;
    if (mNotFocusable == notFocusable && signAgrees)
        return;
    RCPtr<LControl> self(this);
    mNotFocusable = notFocusable;
    // The magnitude survives the switch: 5 becomes -5 and then 5 again. 0 has no sign, so it
    // becomes -1, and 1 when switched back.
    if (!signAgrees)
        mLayout->mTabStop = tabStop == 0 ? -1 : -tabStop;
    if (mParent)
        mParent->mChildren.MarkChanged();
    // Whether the control can hold the focus walks its subtree: asked only when the parent has
    // the focus to hand on, so that making a tree of controls does not walk it once per control.
    if (mParent && mParent->mHasFocus && CanHoldFocus(self))
    {
        // The parent learns of this through OnChildFocused and trades mHasFocus for
        // mContainsFocus.
        SetFocus(true);
        return;
    }
    // The parent finds this control as its focus child, sees that it can no longer hold the focus,
    // and turns to its first focusable child or else to itself.
    if (notFocusable && mHasFocus && mParent)
        mParent->SetFocus(true);
}

// The last entry of key->visited is the child from which the walk starts. With stayInside the walk
// circles among the children and never goes up.
void LControl::MoveFocus(const RCPtr<LKeyParam>& key)
{
    RCPtr<LControl> self(this);
    bool backward = (key->key.code & KeyCode::kShiftBit) != 0;
    // Adding this control to the visited list makes it the starting child of the parent's walk.
    // The top of the tree passes the request to the window.
    auto handUp = [&](const RCPtr<LKeyParam>& request) {
        request->visited.Add(self);
        if (mParent)
            mParent->MoveFocus(request);
        else if (RCPtr<IControlWindow> window = GetControlWindow())
            window->MoveFocusToNextWindow(request);
    };
    if (key->key.code & KeyCode::kCtrlBit)
    {
        // Ctrl+Tab leaves the container that holds the focus for the next one a level up.
        handUp(RCPtr<LKeyParam>(new LKeyParam(KeyCode(WCHAR(9), backward ? 0x08u : 0u), /*stayInside*/ false)));
        return;
    }
    uint32_t visited = key->visited.GetCount();
    RCPtr<LControl> from = visited ? *key->visited.GetAt(visited - 1) : nullptr;
    RCPtr<LControl> next = FindChild(from, backward);
    while (next && next != from)
    {
        // Positions in tab order show a wrap: going forward from 3 to 0, or backward from 0 to 3,
        // means that the children are used up and the parent goes on.
        if (!key->stayInside)
        {
            int32_t i = mChildren.IndexOf(from.Get(), kTabOrder);
            int32_t j = mChildren.IndexOf(next.Get(), kTabOrder);
            if (backward ? i <= j : i >= j)
            {
                handUp(key); // the walk wrapped around
                return;
            }
        }
        if (CanHoldFocus(next))
        {
            next->SetFocus(!backward);
            return;
        }
        // A starting control that has gone keeps the wrap test meaningful through its successor.
        if (!from->IsUsable())
            from = next;
        next = FindChild(next, backward);
    }
    if (!key->stayInside)
        handUp(key);
}

// Offers the key to one receiver after another until one leaves passOn at 0. S_FALSE means that
// none did.
int32_t LControl::PostSiblingKey(const RCPtr<LKeyParam>& key)
{
    RCPtr<LControl> self(this);
    RCPtr<LNotificationClientPool> pool = FindClientPool(InternNotificationID(u"NID_SIBLING_KEY"));
    if (!pool || pool->GetCount() == 0)
        return S_FALSE;
    RCPtrArray<LNotificationReceiver> newestFirst;
    pool->CopyReceivers(newestFirst);
    uint32_t count = newestFirst.GetCount();
    RCPtrArray<LNotificationReceiver> clients;
    // Turned round so that an index into clients is also the index DispatchToClient takes.
    for (uint32_t i = count; i-- > 0;)
        clients.Add(*newestFirst.GetAt(i));
    Array<uint32_t> order;
    OrderSiblingKeyReceivers(key, clients, order);
    uint32_t visited = key->visited.GetCount();
    RCPtr<LControl> source = visited ? *key->visited.GetAt(visited - 1) : nullptr;
    RCPtr<LSiblingKeyParam> param = LSiblingKeyParam::Create(key->key, source);
    RCPtr<LNotification> notification = LNotification::Create(u"NID_SIBLING_KEY", param);
    // The order list is read from its end, so its last entry is asked first.
    for (uint32_t i = order.GetCount(); i-- > 0;)
    {
        uint32_t index = *order.GetAt(i);
        // Checked on each round, since a receiver may have shortened the pool.
        if (index >= pool->GetCount() || index >= count)
            continue;
        const RCPtr<LNotificationReceiver>& receiver = *clients.GetAt(index);
        if (source && receiver.Get() == static_cast<LNotificationReceiver*>(source.Get()))
            continue;
        pool->DispatchToClient(self, static_cast<int32_t>(index), notification);
        if (param->passOn == 0)
            return S_OK;
    }
    return S_FALSE;
}

// Fills the list for reading from the end. With focusable children at 0 to 3 and the sender at 1
// it holds 2, 3, 0, 1, so the caller skips 1 and asks 0, 3, 2. The leading unfocusable receivers
// stand first and are asked last.
int32_t LControl::OrderSiblingKeyReceivers(const RCPtr<LKeyParam>& key,
                                           const RCPtrArray<LNotificationReceiver>& clients, Array<uint32_t>& order)
{
    struct Record
    {
        uint32_t client;
        int64_t key;
        bool focusable;
    };
    order.Clear();
    std::vector<Record> records;
    // Receivers that are not children of this control get keys from INT32_MIN upward, which sort
    // below all tab positions and keep the client order.
    int64_t counter = INT32_MIN;
    for (uint32_t k = 0; k < clients.GetCount(); ++k)
    {
        auto* control = dynamic_cast<LControl*>(clients.GetAt(k)->Get());
        if (control && control->mParent.Get() == this)
            records.push_back({k, mChildren.IndexOf(control, kTabOrder), !control->mNotFocusable});
        else
            records.push_back({k, counter++, control && !control->mNotFocusable});
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    size_t n = records.size();
    size_t m = 0;
    // Only the leading run is set apart; an unfocusable record behind a focusable one stays in the
    // rotation.
    while (m < n && !records[m].focusable)
        ++m;
    for (size_t i = 0; i < m; ++i)
        order.Add(records[i].client);
    uint32_t visited = key->visited.GetCount();
    // Without a sender, -1 lies between the outsiders' keys and the children's positions, so the
    // cut falls between the two groups.
    int64_t sender = visited ? mChildren.IndexOf(key->visited.GetAt(visited - 1)->Get(), kTabOrder) : -1;
    size_t k = m;
    while (k < n && records[k].key <= sender)
        ++k;
    for (size_t i = k; i < n; ++i)
        order.Add(records[i].client);
    for (size_t i = m; i < k; ++i)
        order.Add(records[i].client);
    return 0;
}
}
