/*
 * Routes keys and Tabs through a tree of containers. A key travels as one LKeyParam: a panel that
 * cannot use it adds itself to the visited list and hands the same object to its parent. MoveFocus
 * in the parent takes the last visited entry as the start of its search, so a panel must add
 * itself before it calls upwards. The way down, from a parent to its children, runs through the
 * kSiblingKey notification that Initialize subscribes to.
 */
#include "ZIZizuzorir/Controls/Panel.h"

#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"

namespace VX
{
namespace
{
const WCHAR kSiblingKey[] = u"NID_SIBLING_KEY";
}

LPanel::LPanel(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LPanel::~LPanel() = default;

// Tab-order positions reveal the wrap: forwards from position 2 to position 0 gives 0 <= 2, so the
// result is null. Equal positions count as a wrap too, or a child found again from itself would
// keep the Tab inside the panel.
RCPtr<LControl> LPanel::FindChild(const RCPtr<LControl>& child, bool backwards)
{
    RCPtr<LControl> found = LScrollView::FindChild(child, backwards);
    if (!found || !mParent)
        return found;
    int32_t from = GetChildIndex(child.Get(), kTabOrder);
    int32_t to = GetChildIndex(found.Get(), kTabOrder);
    bool wrapped = backwards ? to >= from : to <= from;
    return wrapped ? nullptr : found;
}

int32_t LPanel::OnKeyDown(const RCPtr<LKeyParam>&)
{
    return 1;
}

void LPanel::OnKeyUp(const RCPtr<LKeyParam>& key)
{
    // S_FALSE is the one answer that lets the key travel on; a failure code ends the routing just
    // as a handled key does.
    if (!key || PostSiblingKey(key) != S_FALSE)
        return;
    if (mParent)
    {
        key->visited.Add(RCPtr<LControl>(this));
        mParent->OnKeyUp(key);
        return;
    }
    // The root panel skips the window's hot keys.
    if (const RCPtr<LGlobalHotKeyManager>& manager = GetControlEnvironment().GetHotKeyManager())
        manager->HandleKey(key->key);
}

void LPanel::MoveFocus(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return;
    RCPtr<LControl> self(this);
    const bool backwards = (key->key.code & KeyCode::kShiftBit) != 0;
    // With Ctrl held the search is skipped, so the Tab goes straight to the parent.
    if (!(key->key.code & KeyCode::kCtrlBit))
    {
        uint32_t visited = key->visited.GetCount();
        RCPtr<LControl> current = visited ? *key->visited.GetAt(visited - 1) : nullptr;
        for (RCPtr<LControl> next = FindChild(current, backwards); next && next != current;
             next = FindChild(next, backwards))
        {
            if (next->CanReceiveFocus() || next->CanTakeFocus())
            {
                next->SetFocus(!backwards);
                return;
            }
            // A starting control that cannot hold the focus any more is replaced by the first
            // one found, so that the search ends when it comes back there.
            if (!current->IsDisplayed(1) || !current->IsEnabled(true))
                current = next;
        }
    }
    key->visited.Add(self);
    if (mParent)
        mParent->MoveFocus(key);
}

HRESULT LPanel::Initialize()
{
    HRESULT result = LScrollView::Initialize();
    if (result < 0 || !mParent)
        return result;
    mNotificationHandler = new LNotificationHandler<LPanel>(this);
    HRESULT registered = mNotificationHandler->RegisterHandler(
        &LPanel::OnParentSiblingKey, 0, RCPtr<LNotificationDistributor>(mParent.Get()), kSiblingKey, 0);
    if (registered < 0)
        Detail::RaiseFailedResult(registered, VX_RAISING_SITE);
    return result;
}

int32_t LPanel::OnParentSiblingKey(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                   int32_t)
{
    auto* param = dynamic_cast<LSiblingKeyParam*>(notification->GetParameter().Get());
    if (!param)
        return 1;
    RCPtr<LKeyParam> key(new LKeyParam(param->key));
    param->passOn = PostSiblingKey(key);
    return 1;
}
}
