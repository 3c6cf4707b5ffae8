#pragma once
// VX::LPopupMenu ("Framework.PopupMenu"): a menu shown as the rows of a checked list box, each
// row (VX::LMenuListBoxItem) with the item's label, a check mark, the item's shortcut text on
// the right ("hotKeyLabel"), separators, and entries that open a sub-menu. A sub-menu is another
// popup menu, made as the child "submenu" of the menu that opens it, so an open menu is a chain
// from a top menu down to the deepest open sub-menu.
//
// The row under the pointer becomes the caret; resting on a sub-menu entry for more than 250 ms
// (measured at idle passes) opens its sub-menu. Activating an item sends a notification named
// by its command id, with an LMenuActivationParam, straight to the owner, and the top menu of
// the chain distributes "NID_ITEM_ACTIVATED". Each time the menu becomes displayed it asks the
// owner control for the items' states.
//
// A closed menu is detached from its parent and never shown again. GUI thread only.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/ControlBase/MenuTargets.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/MenuListBoxItem.h"
#include "ZIZizuzorir/Notification/NotificationQueue.h"

namespace VX
{
class LLabel;

// The payload of an item's command: the menu the item was activated in and its index there
// (-1 when the caret was outside the items).
class LMenuActivationParam : public virtual LRefCountedObject,
                             public PooledAllocation<LMenuActivationParam, 4, /*ThreadSafe*/ true>
{
public:
    // Null when the pool gives no block.
    static RCPtr<LMenuActivationParam> Create(const RCPtr<LMenuDescriptor>& menu, int32_t index);

    RCPtr<LMenuDescriptor> menu;
    int32_t index;

private:
    LMenuActivationParam(const RCPtr<LMenuDescriptor>& menu, int32_t index) : menu(menu), index(index) {}
};

// The item a notification's activation parameter names; null when it names none.
RCPtr<LMenuItemDescriptor> GetActivatedMenuItem(const RCPtr<LNotification>& notification);

class LPopupMenu : public LHandlingControl<LPopupMenu, LCheckedListBox>, public IContextMenu
{
public:
    LPopupMenu(const RCPtr<LControl>& parent, const StringW& name);
    ~LPopupMenu() override;

    // Losing the focus from inside closes the menu, unless the focus only moves along the chain.
    HRESULT SetFocus(bool forward) override;
    // A top menu that loses the focus closes; becoming displayed asks for the item states.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // Neither a row nor the menu moves the focus: 0.
    int32_t RequestFocus(const RCPtr<LControl>& asking) override { return 0; }
    // A left drag leaving the menu is handed to the menu of the chain under the pointer.
    void OnMouseMove(const RCPtr<LPointWithModifiersParam>& param) override;
    // Left closes a sub-menu, Right opens the caret's, Escape closes the chain.
    int32_t OnKeyDown(const RCPtr<LKeyParam>& key) override;
    // The hover delay.
    void OnIdle() override;
    HRESULT Initialize() override;
    // Not clipped to the parent, hidden until shown.
    void PostInitialize() override;
    void OnSelectionChanged() override;
    bool CanCloseOnSelect() override;
    HRESULT CreateItemControl() override;
    // The row's shortcut text, separator flag, enabled state and check mark look.
    HRESULT GetVisibleRow(int32_t index, int32_t& row) override;
    int32_t GetContentHeight() const override;
    bool IsItemSelectable(int32_t index) const override;
    // A menu's rows keep their order: E_NOTIMPL.
    HRESULT SwapItems(int32_t a, int32_t b) override { return E_NOTIMPL; }
    // The label and shortcut widths in the row fonts plus the text margin; 0 out of range.
    virtual int32_t MeasureItemWidth(uint32_t index);

    // Shows a deep copy of the menu (the caller's is never changed). E_INVALIDARG for null.
    HRESULT SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menu) override;
    const RCPtr<LMenuDescriptor>& GetMenuDescriptor() const { return mMenu; }
    // Places the menu at the pointer inside the window, shows it and gives it the focus. 0.
    HRESULT ShowAtCursor() override;
    // Item commands are posted into the queue. E_INVALIDARG for null; E_FAIL when an owner is
    // set already (the first stays).
    HRESULT SetOwner(const RCPtr<LNotificationQueue>& queue);
    // The receiver of item commands, chosen by the control that shows the menu (its menu
    // receiver); unlike SetOwner it replaces any earlier one.
    void SetCommandReceiver(const RCPtr<LNotificationReceiver>& receiver) override { mOwner = receiver; }
    // The control asked for the items' states, when it is not the owner (a control whose menu
    // commands go to another receiver).
    void SetItemUpdater(const RCPtr<LMenuItemUpdater>& updater) override { mItemUpdater = updater; }
    // The owner when set; else the first ancestor that is not a popup menu; null when none.
    RCPtr<LNotificationReceiver> GetOwner() const;
    bool IsSubMenu() const;
    // Null out of range or for a row of another class.
    RCPtr<LMenuListBoxItem> GetMenuItemControl(int32_t row) const;
    // E_INVALIDARG when the item has no sub-items.
    HRESULT OpenSubMenu(uint32_t index);
    HRESULT CloseSubMenu();
    // Closes the whole chain from its top menu, which leaves its parent at the next idle step.
    HRESULT CloseMenu();
    // A sub-menu shows the sub-items of its parent's item: E_INVALIDARG without a popup-menu
    // parent, past its items or for an item without sub-items.
    HRESULT SetMenuFromParentItem(uint32_t index);
    HRESULT SendItemCommand(const RCPtr<LMenuItemDescriptor>& item);
    // Asks the owner control for the state of every item. 0.
    HRESULT UpdateItemStates();
    // 1 when the item has that state already; E_INVALIDARG out of range.
    HRESULT SetItemState(uint32_t index, const MenuItemState& state);
    // Fills empty shortcut texts from the owner's key bindings. E_FAIL without menu or owner.
    HRESULT ResolveShortcutTexts(const RCPtr<LMenuDescriptor>& menu);
    HRESULT RebuildItems();
    HRESULT StartHoverTimer();
    // Whether the control is one of the open sub-menus below or the popup menus above.
    bool IsInMenuChain(const LControl* control) const;
    // Puts the caret back on the entry of the open sub-menu and stops a pending close.
    void SelectOpenSubMenuItem();
    HRESULT BuildFromStringTable();
    HRESULT UpdateMinMaxSize();
    void SetAutoClose(bool autoClose) { mAutoClose = autoClose; }
    bool IsClosing() const { return mClosing; }
    const RCPtr<LPopupMenu>& GetOpenSubMenu() const { return mOpenSubMenu; }
    bool IsHoverTimerArmed() const { return mHoverTimerArmed; }

    // The row's shortcut label; null without one.
    static RCPtr<LLabel> GetHotKeyLabel(const RCPtr<LControl>& row);
    static HRESULT SetShortcutText(const RCPtr<LControl>& row, const StringW& text);

private:
    // The handler of the rows' "NID_HOVER_CONDITION_CHANGE": the item's help text in the status
    // bar. 0.
    int32_t OnItemHoverChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);
    // The item descriptor of the caret; null when none.
    RCPtr<LMenuItemDescriptor> CaretItem();
    RCPtr<LMenuItemDescriptor> MenuItem(int32_t index) const;
    LPopupMenu* ParentMenu() const;
    LPopupMenu* TopMenu();
    void StopHoverTimer();
    // The pointer in the menu's client coordinates.
    PointT<double> PointerInClient() const;

    RCPtr<LMenuDescriptor> mMenu;
    RCPtr<LPopupMenu> mOpenSubMenu;
    RCPtr<LMenuDescriptor> mOpenSubMenuItem;
    RCPtr<LNotificationReceiver> mOwner;
    RCPtr<LMenuItemUpdater> mItemUpdater;
    bool mHoverTimerArmed = false;
    uint32_t mHoverStartTime = 0; // application milliseconds
    bool mFocusMovingInChain = false;
    bool mAutoClose = true;
    bool mClosing = false; // set once, never cleared
    int32_t mSeparatorHeight = 0;
    int32_t mSeparatorCount = 0;
};
}
