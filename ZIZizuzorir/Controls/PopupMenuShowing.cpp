// The popup menu shown: placed at the pointer, sub-menus opened by the hover delay or the keys
// and placed beside their entry, help texts in the status bar, the pointer handed along the
// chain, activation sent to the owner, and closing.
#include "ZIZizuzorir/Controls/PopupMenu.h"

#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/ComboMenu.h"
#include "ZIZizuzorir/Controls/MainMenu.h"

#include <cmath>

namespace VX
{
namespace
{
// Runs an open menu chain from showing to closing. Caret changes arm a timer, idle passes let it
// expire, and OnIdle then closes the open sub-menu and opens the caret's, if it has one.
// Activation goes through CanCloseOnSelect to SendItemCommand, which hides the menu, notifies the
// owner and closes the chain from the top. Two flags hold this together: mFocusMovingInChain lets
// one focus change pass without closing, and mClosing keeps the automatic paths from starting a
// second close.
constexpr uint32_t kHoverDelay = 250; // milliseconds
constexpr uint32_t kLeftKey = 0x20250000, kRightKey = 0x20270000, kEscapeKey = 0x201B0000;

uint32_t Now()
{
    return GetControlEnvironment().GetTimeMilliseconds();
}

// The placement of one axis at `offset`, other fields kept.
void PlaceAxis(LControl& control, int32_t axis, double offset, bool docked)
{
    LayoutPosition position;
    LayoutSize size;
    // The current placement is read first because SetPlacement writes the whole axis back.
    control.GetPlacement(axis, position, size);
    position.relOffset = 0;
    position.absOffset = offset;
    if (docked)
        position.docked = true;
    control.SetPlacement(axis, position, size);
}
}

// Works in window coordinates and converts to the parent's scrolled content only when placing. At
// cursor x 950, a menu 200 wide in a window of 1000 moves to 800; with the parent's origin at 100
// it is placed at 700.
HRESULT LPopupMenu::ShowAtCursor()
{
    RCPtr<IControlWindow> window = GetControlWindow();
    if (window)
    {
        PointT<int32_t> cursor = window->GetCursorPosition();
        PointT<int32_t> windowSize = window->GetClientSize();
        PointT<double> origin;
        if (mParent)
        {
            RectT<double> client = mParent->GetLookClientRect(-1);
            PointT<double> parentOrigin = mParent->GetWindowOrigin();
            origin = {std::round(parentOrigin.x) + std::round(client.x) - std::round(mParent->GetScrollOffset().x),
                      std::round(parentOrigin.y) + std::round(client.y) - std::round(mParent->GetScrollOffset().y)};
        }
        const double cursorAxis[2] = {double(cursor.x), double(cursor.y)};
        const double size[2] = {std::round(mRect.width), std::round(mRect.height)};
        const double window[2] = {double(windowSize.x), double(windowSize.y)};
        const double originAxis[2] = {origin.x, origin.y};
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            double v = cursorAxis[axis];
            if (v + size[axis] > window[axis])
                v = window[axis] - size[axis];
            // Tested after the far edge, so a menu larger than the window keeps its left or top
            // edge in view.
            if (v < 0)
                v = 0;
            PlaceAxis(*this, axis, v - originAxis[axis], /*docked*/ true);
        }
    }
    SetVisible(true);
    // The check matters: SetFocus on a menu that already has the focus would normally close it.
    if (!HasFocus())
        SetFocus(true);
    return S_OK;
}

// Builds the sub-menu from this menu's own descriptor, gives it the entry's items and places it
// beside the entry. A menu has at most one open sub-menu, so the earlier one is closed first,
// which also stops the hover timer.
HRESULT LPopupMenu::OpenSubMenu(uint32_t index)
{
    RCPtr<LMenuItemDescriptor> item = MenuItem(int32_t(index));
    if (!item || !item->HasItems())
        return E_INVALIDARG;
    CloseSubMenu();
    IControlCreator* factory = GetControlEnvironment().GetControlCreator();
    if (!factory || !mDescriptor)
        return E_FAIL;
    RCPtr<LLayoutDescriptor> layout = mDescriptor->mLayout ? mDescriptor->mLayout->Clone() : nullptr;
    RCPtr<LControlDescriptor> descriptor =
        LControlFactory::CreateDescriptorFromTemplate(mDescriptor, layout, u"submenu");
    // CloseSubMenu only schedules the old child's removal; it is carried out here before another
    // child named "submenu" is created.
    RemoveDeferredChildren();
    // The focus may now pass to the new child without SetFocus closing the chain.
    mFocusMovingInChain = true;
    RCPtr<LPopupMenu> sub(
        dynamic_cast<LPopupMenu*>(factory->CreateChildControl(descriptor, RCPtr<LControl>(this)).Get()));
    if (!sub)
        return E_FAIL;
    mOpenSubMenu = sub;
    mOpenSubMenuItem = item;
    sub->SetMenuFromParentItem(index);
    // A null owner is passed on as null, and the sub-menu then finds its owner through its
    // ancestors.
    sub->mOwner = mOwner;
    sub->mAutoClose = mAutoClose;

    RCPtr<IControlWindow> window = GetControlWindow();
    PointT<int32_t> windowSize = window ? window->GetClientSize() : PointT<int32_t>{};
    RectT<double> entry = GetItemRect(int32_t(index));
    double subWidth = std::round(sub->GetRect().width), subHeight = std::round(sub->GetRect().height);
    PointT<double> here = GetWindowOrigin();
    double px = std::round(here.x), py = std::round(here.y);
    double x = std::trunc(entry.x + entry.width);
    // With this menu at 700, the entry ending at 200 and a sub-menu 150 wide, 1050 exceeds a
    // window of 1000, so x becomes -150, on the left side. If that would leave the window too, it
    // returns to the right.
    if (px + x + subWidth > windowSize.x)
    {
        x = -subWidth;
        if (px + x < 0)
            x = std::trunc(entry.x + entry.width);
    }
    double y = std::trunc(entry.y);
    // A sub-menu that is too low is moved up to end at the window's bottom: 800 - 500 - 200 gives
    // y 100. If that lies above the window, it aligns with this menu's top instead.
    if (py + y + subHeight > windowSize.y)
    {
        y = windowSize.y - py - subHeight;
        if (py + y < 0)
            y = 0;
    }
    PlaceAxis(*sub, 0, x, /*docked*/ false);
    PlaceAxis(*sub, 1, y, /*docked*/ false);
    // Set before the sub-menu is shown, because becoming displayed runs UpdateItemStates, which
    // would otherwise fetch the owner's updater.
    sub->mItemUpdater = mItemUpdater;
    sub->SetVisible(true);
    return S_OK;
}

HRESULT LPopupMenu::CloseSubMenu()
{
    StopHoverTimer();
    if (mOpenSubMenu)
    {
        mFocusMovingInChain = true;
        // The local reference keeps the sub-menu alive while the member is cleared first, so a
        // nested call finds no open sub-menu and does not close it twice.
        RCPtr<LPopupMenu> sub = mOpenSubMenu;
        mOpenSubMenu = nullptr;
        sub->CloseSubMenu();
        sub->SetVisible(false);
        // Removal is deferred because the call can come from the sub-menu's own key handler, which
        // is still running.
        RemoveChildDeferred(sub);
    }
    mOpenSubMenuItem = nullptr;
    return S_OK;
}

HRESULT LPopupMenu::CloseMenu()
{
    // Each menu on the way up is marked before its parent is asked, so focus changes during
    // closing do not start another close.
    mClosing = true;
    if (LPopupMenu* parent = ParentMenu())
    {
        parent->CloseMenu();
        return S_OK;
    }
    StopHoverTimer();
    CloseSubMenu();
    // A top menu that no control holds has nothing to leave.
    return mParent ? mParent->RemoveChildDeferred(RCPtr<LControl>(this)) : S_OK;
}

// Idle notification is enabled and disabled only when the armed flag changes, which keeps the two
// calls paired.
void LPopupMenu::StopHoverTimer()
{
    if (!mHoverTimerArmed)
        return;
    mHoverTimerArmed = false;
    DisableIdleNotification();
}

HRESULT LPopupMenu::StartHoverTimer()
{
    // Each call restarts the delay, so it counts from the latest caret change that asked for it.
    mHoverStartTime = Now();
    if (!mHoverTimerArmed)
    {
        mHoverTimerArmed = true;
        EnableIdleNotification();
    }
    return S_OK;
}

void LPopupMenu::OnIdle()
{
    // The unsigned difference survives a wrap of the clock: from 4294967196 to 200 it is 300.
    // Exactly 250 still waits.
    if (!mHoverTimerArmed || uint32_t(Now() - mHoverStartTime) <= kHoverDelay)
        return;
    // Closes even when the caret is on a plain item; this is how an open sub-menu disappears after
    // the pointer has moved to another entry.
    CloseSubMenu();
    RCPtr<LMenuItemDescriptor> caret = CaretItem();
    if (caret && caret->HasItems())
        OpenSubMenu(uint32_t(mCaretIndex));
}

RCPtr<LMenuItemDescriptor> LPopupMenu::CaretItem()
{
    ItemData* record = GetCheckedItemRecord(mCaretIndex);
    return record ? RCPtr<LMenuItemDescriptor>(dynamic_cast<LMenuItemDescriptor*>(record->data.Get())) : nullptr;
}

PointT<double> LPopupMenu::PointerInClient() const
{
    RCPtr<IControlWindow> window = GetControlWindow();
    // Without a window the result is a point left of and above the client area.
    if (!window)
        return {-1, -1};
    PointT<int32_t> cursor = window->GetCursorPosition();
    PointT<double> origin = GetWindowOrigin();
    RectT<double> client = GetLookClientRect(-1);
    return {cursor.x - std::round(origin.x) - client.x, cursor.y - std::round(origin.y) - client.y};
}

// Decides what the hover timer does. An entry with a closed sub-menu arms it if the pointer is on
// that row, so moving by keys elsewhere opens nothing. The entry already open cancels it. A plain
// item arms it only while a sub-menu is open, to close that one.
void LPopupMenu::OnSelectionChanged()
{
    RCPtr<LMenuItemDescriptor> item = CaretItem();
    if (!item)
        return;
    // A caret change in a sub-menu shows that the user has arrived there, so the parent returns to
    // its entry and drops a pending close.
    if (LPopupMenu* parent = ParentMenu())
        parent->SelectOpenSubMenuItem();
    bool isOpenEntry = mOpenSubMenuItem.Get() == static_cast<LMenuDescriptor*>(item.Get());
    if (item->HasItems() && !isOpenEntry)
    {
        int32_t row = ItemToRow(mCaretIndex < GetItemCount() ? mCaretIndex : -1);
        RCPtr<LListBoxItem> control = row >= 0 ? GetItemControl(row) : nullptr;
        if (control)
        {
            // Rows lie in the content; the pointer is in client coordinates.
            PointT<double> p = PointerInClient();
            RectT<double> r = control->GetRect();
            r.x -= mScrollOffset.x;
            r.y -= mScrollOffset.y;
            if (p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height)
                StartHoverTimer();
        }
    }
    else if (item->HasItems())
        StopHoverTimer();
    else if (mOpenSubMenuItem)
        StartHoverTimer();
}

void LPopupMenu::SelectOpenSubMenuItem()
{
    RCPtr<LMenuItemDescriptor> caret = CaretItem();
    if (!caret || static_cast<LMenuDescriptor*>(caret.Get()) != mOpenSubMenuItem.Get())
    {
        for (int32_t j = GetItemCount() - 1; j >= 0 && mOpenSubMenuItem; --j)
            if (static_cast<LMenuDescriptor*>(MenuItem(j).Get()) == mOpenSubMenuItem.Get())
            {
                SetSelection(j, j, true);
                break;
            }
    }
    // Comes last, so a timer started by the selection change above is stopped as well.
    StopHoverTimer();
}

int32_t LPopupMenu::OnItemHoverChange(const RCPtr<LNotificationDistributor>& sender,
                                      const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LMenuListBoxItem> row(dynamic_cast<LMenuListBoxItem*>(sender.Get()));
    RCPtr<LConditionsParam> record(notification ? dynamic_cast<LConditionsParam*>(notification->GetParameter().Get())
                                                : nullptr);
    if (!row || !record)
        return 0;
    // Only the change into or out of hover counts; other condition changes leave the status bar
    // alone.
    bool before = record->previous & kHoverOrHighlighted, now = record->current & kHoverOrHighlighted;
    if (now && !before)
    {
        RCPtr<LMenuItemDescriptor> item = MenuItem(GetRowItemIndex(RCPtr<LListBoxItem>(row.Get())));
        if (item && !item->helpText.IsEmpty())
            GetControlEnvironment().SetStatusText(item->helpText, /*immediate*/ false);
    }
    else if (!now && before)
        GetControlEnvironment().ResetStatusText(/*immediate*/ false);
    return 0;
}

// While the left button drags, a pointer outside this menu passes the capture on. The bounds are
// half open: in a menu 200 wide, x 199 is inside and x 200 is outside.
void LPopupMenu::OnMouseMove(const RCPtr<LPointWithModifiersParam>& param)
{
    LCheckedListBox::OnMouseMove(param);
    RCPtr<IControlWindow> window = GetControlWindow();
    if (!window || !(GetConditions() & kLeftDragging))
        return;
    PointT<int32_t> cursor = window->GetCursorPosition();
    PointT<double> origin = GetWindowOrigin();
    double x = std::round(cursor.x - origin.x), y = std::round(cursor.y - origin.y);
    if (x >= 0 && y >= 0 && x < std::round(mRect.width) && y < std::round(mRect.height))
        return;
    PointT<int32_t> local;
    RCPtr<LControl> target = window->GetControlAtPoint(cursor, local);
    // A title of the menu bar takes the press as if the user had pressed on it.
    if (dynamic_cast<LComboMenu*>(target.Get()))
    {
        target->BeginCapture(1, 0, 0);
        return;
    }
    LControl* menu = target.Get();
    // The control under the pointer may be a row or a part of one, so the search climbs to the
    // popup menu containing it.
    while (menu && !dynamic_cast<LPopupMenu*>(menu))
        menu = menu->GetParent().Get();
    if (menu && IsInMenuChain(menu))
        menu->BeginCapture(1, 0, 0);
}

bool LPopupMenu::IsInMenuChain(const LControl* control) const
{
    // The menu itself does not count as part of its chain, so a drag is never handed back to the
    // same menu.
    if (!control || control == this)
        return false;
    for (const LPopupMenu* sub = mOpenSubMenu.Get(); sub; sub = sub->mOpenSubMenu.Get())
        if (sub == control)
            return true;
    for (const LPopupMenu* parent = ParentMenu(); parent; parent = parent->ParentMenu())
        if (parent == control)
            return true;
    return false;
}

bool LPopupMenu::CanCloseOnSelect()
{
    RCPtr<LMenuItemDescriptor> item = CaretItem();
    if (!item)
        return true;
    // An entry with both sub-items and a command id is not held here; it is sent as a command like
    // a plain item.
    if (item->HasItems() && item->commandId.IsEmpty())
    {
        // An entry that only opens a sub-menu is no command: a release on it opens its
        // sub-menu, if it is not open yet, and keeps the chain open.
        if (static_cast<LMenuDescriptor*>(item.Get()) != mOpenSubMenuItem.Get() &&
            OpenSubMenu(uint32_t(mCaretIndex)) >= 0 && mOpenSubMenu)
            mOpenSubMenu->SetSelection(0, -1, true);
        return false;
    }
    // Keeps the parent from closing on the focus change that the activation causes, before the
    // command has been sent.
    if (LPopupMenu* parent = ParentMenu())
        parent->mFocusMovingInChain = true;
    SendItemCommand(item);
    return true;
}

LPopupMenu* LPopupMenu::TopMenu()
{
    LPopupMenu* top = this;
    while (LPopupMenu* parent = top->ParentMenu())
        top = parent;
    return top;
}

HRESULT LPopupMenu::SendItemCommand(const RCPtr<LMenuItemDescriptor>& item)
{
    // Holds the menu through focus changes, the owner's handler and closing, any of which may drop
    // other references to it.
    RCPtr<LControl> self(this);
    // A menu of a menu bar gives the focus back to the control that had it before the bar.
    for (LControl* ancestor = mParent.Get(); ancestor; ancestor = ancestor->GetParent().Get())
        if (auto* bar = dynamic_cast<LMainMenu*>(ancestor))
        {
            RCPtr<LControl> before = bar->GetFocusControl();
            // Focus returns only to a control that still belongs to a window.
            if (before && before->GetControlWindow())
                before->SetFocus(true);
            break;
        }
    // The menu is hidden before the owner receives the command but closed only afterwards, since
    // GetOwner and TopMenu still need the parent links.
    if (mAutoClose && !mClosing)
        SetVisible(false);
    RCPtr<LNotificationReceiver> owner = GetOwner();
    if (owner && item)
    {
        int32_t index = mCaretIndex < GetItemCount() ? mCaretIndex : -1;
        TopMenu()->Distribute(LNotification::Create(u"NID_ITEM_ACTIVATED", nullptr));
        RCPtr<LNotification> command =
            LNotification::Create(item->commandId.GetString(), LMenuActivationParam::Create(mMenu, index));
        if (command)
            owner->ReceiveNotification(nullptr, command);
    }
    // Tested again because the focus change or the owner's handler may have closed the menu in the
    // meantime.
    if (mAutoClose && !mClosing)
        CloseMenu();
    return S_OK;
}

HRESULT LPopupMenu::SetFocus(bool forward)
{
    if (HasOrContainsFocus() && !mFocusMovingInChain && mAutoClose && !mClosing)
        CloseMenu();
    // The permission lasts for one call; the next focus change from inside closes the menu unless
    // the flag is set again.
    mFocusMovingInChain = false;
    return LControl::SetFocus(forward);
}

void LPopupMenu::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    if (!record)
        return;
    const uint32_t focusBits = kHasFocus | kContainsFocus;
    // Only a top menu that is visible and has a size closes on losing the focus; a sub-menu is
    // closed by the menu above it.
    if ((record->previous & focusBits) != (record->current & focusBits) && !IsSubMenu() &&
        !(record->current & focusBits) && mLayout && mLayout->mVisible && mRect.width > 0 && mRect.height > 0 &&
        mAutoClose && !mClosing)
        CloseMenu();
    // States are requested on the change to displayed, not on each update, so they are fresh at
    // every opening.
    if ((record->current & kDisplayed) && !(record->previous & kDisplayed))
        UpdateItemStates();
    else if (!(record->current & kDisplayed) && (record->previous & kDisplayed) && !IsSubMenu())
        CloseSubMenu();
}

int32_t LPopupMenu::OnKeyDown(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    switch (key->key.code)
    {
    case kLeftKey:
        // In a top menu there is no parent, and the key does nothing.
        if (LPopupMenu* parent = ParentMenu())
            parent->CloseSubMenu();
        return 0;
    case kRightKey:
        if (RCPtr<LMenuItemDescriptor> caret = CaretItem(); caret && caret->HasItems())
        {
            OpenSubMenu(uint32_t(mCaretIndex));
            // Opening can fail, so the selection is set only if a sub-menu is really there.
            if (mOpenSubMenu)
                mOpenSubMenu->SetSelection(0, -1, true);
        }
        return 0;
    case kEscapeKey:
        if (mAutoClose && !mClosing)
            CloseMenu();
        return 0;
    default:
        return LCheckedListBox::OnKeyDown(key);
    }
}
}
