#pragma once
// The general container: a scroll view that groups child controls and takes part in keyboard
// navigation. Keys its parent's children pass on (sibling keys) are relayed to its own
// children, keys its children leave unhandled go up, and Tab moves the focus among its
// children. A panel inside another does not wrap around: Tab past its last child (Shift+Tab before its first) leaves it
// for its parent's next control; the window's root panel wraps. Ctrl+Tab climbs to the root.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/ScrollView.h"

namespace VX
{
class LPanel : public LHandlingControl<LPanel, LScrollView>
{
public:
    LPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LPanel() override;

    // The base's search; null where it wrapped around, for a panel that has a parent.
    RCPtr<LControl> FindChild(const RCPtr<LControl>& child, bool backwards) override;
    // A panel uses no key of its own: 1.
    int32_t OnKeyDown(const RCPtr<LKeyParam>& key) override;
    // A key a child left unhandled: offered to the other children, then to the parent or,
    // without one, to the application's hot keys only.
    void OnKeyUp(const RCPtr<LKeyParam>& key) override;
    // A Tab a child did not use: the next child that can hold the focus takes it, each tried at
    // most once; else the Tab goes to the parent.
    void MoveFocus(const RCPtr<LKeyParam>& key) override;
    // With a parent: relays the parent's sibling keys to the children. Raises "Failed Result"
    // when the registration fails.
    HRESULT Initialize() override;

private:
    // A key the parent's children pass on: offered to this panel's children, the answer (0
    // handled, 1 not) left in the parameter. 1.
    int32_t OnParentSiblingKey(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
};
}
