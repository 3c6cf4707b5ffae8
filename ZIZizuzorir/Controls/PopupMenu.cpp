// The popup menu's items: its creation, the rows built from the menu descriptor with their
// widths, shortcut texts from the key bindings, and item states asked of the owner.
#include "ZIZizuzorir/Controls/PopupMenu.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Renderer/Renderer.h"

#include <cmath>

namespace VX
{
// Holds a popup menu's item tree and turns it into list rows. A tree arrives from the string
// table, from a caller's descriptor or from the parent menu's entry; empty shortcut texts are then
// filled from key bindings and the rows are rebuilt, which measures the widths.
// ResolveShortcutTexts therefore has to run before RebuildItems, because the shortcut's width
// counts. Later state changes are written into the same tree and shown through GetVisibleRow,
// which dresses a row from the item it currently displays.
RCPtr<LMenuActivationParam> LMenuActivationParam::Create(const RCPtr<LMenuDescriptor>& menu, int32_t index)
{
    try
    {
        // An exhausted pool becomes a null parameter; a notification carrying it makes
        // GetActivatedMenuItem return null instead of an item.
        return new LMenuActivationParam(menu, index);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

RCPtr<LMenuItemDescriptor> GetActivatedMenuItem(const RCPtr<LNotification>& notification)
{
    const auto* activation =
        notification ? dynamic_cast<const LMenuActivationParam*>(notification->GetParameter().Get()) : nullptr;
    // An index of -1 stands for no item and must be refused before the cast, which would turn it
    // into 4294967295.
    if (!activation || !activation->menu || activation->index < 0)
        return nullptr;
    return activation->menu->GetItem(uint32_t(activation->index));
}

LPopupMenu::LPopupMenu(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LPopupMenu::~LPopupMenu() = default;

// A menu set earlier survives a new descriptor: its rows are rebuilt from mMenu after the base
// class has applied the descriptor. The selection is dropped first because the item records are
// about to be rewritten.
HRESULT LPopupMenu::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    HRESULT result = LCheckedListBox::ApplyDescriptor(descriptor);
    if (result >= 0 && mMenu)
    {
        ClearSelection();
        RebuildItems();
    }
    return result;
}

HRESULT LPopupMenu::Initialize()
{
    if (LCheckedListBox::Initialize() < 0)
        return E_FAIL;
    // CreateItemControl registers the hover handler only once this object exists, so it has to be
    // made before the string table builds rows.
    mNotificationHandler = new LNotificationHandler<LPopupMenu>(this);
    UpdateMinMaxSize();
    SetFocusBoundary(true);
    SetDropDownMode(true);
    SetCheckBoxesClickThrough(true);
    return BuildFromStringTable();
}

void LPopupMenu::PostInitialize()
{
    LCheckedListBox::PostInitialize();
    SetClipToParent(false);
    SetVisible(false);
    UpdateMinMaxSize();
}

// Supplies size limits the skin leaves at 0. With no minimum set, the width may not fall below the
// current width and the height not below one row; an axis with both limits set by the skin is left
// alone.
HRESULT LPopupMenu::UpdateMinMaxSize()
{
    const RCPtr<LLayoutDescriptor>& skin = mDescriptor ? mDescriptor->mLayout : nullptr;
    for (int32_t axis = 0; axis < 2 && skin; ++axis)
    {
        const LayoutAxis& skinAxis = skin->mAxes[axis];
        if (skinAxis.minimum.absOffset != 0 && skinAxis.maximum.absOffset != 0)
            continue;
        LayoutLimit minimum, maximum;
        GetMinMaxSize(axis, minimum, maximum);
        if (skinAxis.minimum.absOffset == 0)
        {
            if (axis == 1)
                minimum.relOffset = 0;
            minimum.absOffset = axis == 0 ? std::trunc(mRect.width) : mRowHeight;
        }
        SetMinMaxSize(axis, minimum, maximum);
    }
    // A negative margin marks the cached value as stale, so the next RebuildItems measures the
    // row's parts again.
    mTextMargin = -1;
    return S_OK;
}

// Without a string table the menu stays as it is and S_FALSE is returned, which is no failure. A
// table that yields no items gives E_INVALIDARG, and Initialize passes that on.
HRESULT LPopupMenu::BuildFromStringTable()
{
    RCPtr<LStringTable> table = GetStringTable();
    if (!table)
        return S_FALSE;
    LStringTable::StringPairs strings;
    table->GetAllStrings(strings);
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromStrings(strings);
    if (!menu || !menu->HasItems())
        return E_INVALIDARG;
    ClearSelection();
    CloseSubMenu();
    // The clone keeps later shortcut texts, labels and check states out of the descriptor that was
    // passed in; sub-items are resolved on the same copy.
    mMenu = menu->Clone();
    ResolveShortcutTexts(mMenu);
    return RebuildItems();
}

HRESULT LPopupMenu::SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menu)
{
    if (!menu)
        return E_INVALIDARG;
    ClearSelection();
    CloseSubMenu();
    mMenu = menu->Clone();
    ResolveShortcutTexts(mMenu);
    return RebuildItems();
}

HRESULT LPopupMenu::SetMenuFromParentItem(uint32_t index)
{
    LPopupMenu* parent = ParentMenu();
    RCPtr<LMenuItemDescriptor> item = parent ? parent->MenuItem(int32_t(index)) : nullptr;
    if (!item || !item->HasItems())
        return E_INVALIDARG;
    CloseSubMenu();
    // The item is shared with the parent, not cloned, so states set in the sub-menu remain in the
    // parent's tree when the sub-menu is closed and opened again.
    mMenu = item;
    ResolveShortcutTexts(mMenu);
    return RebuildItems();
}

HRESULT LPopupMenu::SetOwner(const RCPtr<LNotificationQueue>& queue)
{
    if (!queue)
        return E_INVALIDARG;
    if (mOwner)
        return E_FAIL;
    mOwner = queue->GetPostingReceiver();
    if (mMenu)
    {
        // The menu may have been set before any owner was known. Resolving again fills only texts
        // that are still empty, and the rebuild then measures the new widths.
        ResolveShortcutTexts(mMenu);
        RebuildItems();
    }
    return S_OK;
}

RCPtr<LNotificationReceiver> LPopupMenu::GetOwner() const
{
    if (mOwner)
        return mOwner;
    // Popup menus are skipped on the way up, so a sub-menu without its own owner reaches the same
    // control as its top menu.
    for (LControl* ancestor = mParent.Get(); ancestor; ancestor = ancestor->GetParent().Get())
        if (!dynamic_cast<LPopupMenu*>(ancestor))
            return RCPtr<LNotificationReceiver>(ancestor);
    return nullptr;
}

bool LPopupMenu::IsSubMenu() const
{
    return ParentMenu() != nullptr;
}

LPopupMenu* LPopupMenu::ParentMenu() const
{
    return dynamic_cast<LPopupMenu*>(mParent.Get());
}

RCPtr<LMenuItemDescriptor> LPopupMenu::MenuItem(int32_t index) const
{
    return mMenu && index >= 0 ? mMenu->GetItem(uint32_t(index)) : nullptr;
}

RCPtr<LMenuListBoxItem> LPopupMenu::GetMenuItemControl(int32_t row) const
{
    return RCPtr<LMenuListBoxItem>(dynamic_cast<LMenuListBoxItem*>(GetItemControl(row).Get()));
}

RCPtr<LLabel> LPopupMenu::GetHotKeyLabel(const RCPtr<LControl>& row)
{
    return row ? row->GetPart<LLabel>(u"hotKeyLabel") : nullptr;
}

HRESULT LPopupMenu::SetShortcutText(const RCPtr<LControl>& row, const StringW& text)
{
    // A row without a shortcut label shows no shortcut.
    if (RCPtr<LLabel> label = GetHotKeyLabel(row))
        label->SetText(text);
    return S_OK;
}

HRESULT LPopupMenu::CreateItemControl()
{
    HRESULT result = LCheckedListBox::CreateItemControl();
    // The base class has just added a row, which is therefore the last one. Each row is registered
    // once, at creation, because rows are reused for different items while scrolling.
    if (result >= 0 && mNotificationHandler)
        if (RCPtr<LListBoxItem> row = GetItemControl(GetRowCount() - 1))
            mNotificationHandler->RegisterHandler(&LPopupMenu::OnItemHoverChange, 0, row, u"NID_HOVER_CONDITION_CHANGE",
                                                  0);
    return result;
}

// Writes one record per item and sets the menu's width from the widest. The last row serves as the
// sample for margins, fonts and separator height, so without a row nothing can be measured and
// S_FALSE is returned.
HRESULT LPopupMenu::RebuildItems()
{
    if (!mMenu)
        return S_OK;
    int32_t count = int32_t(mMenu->GetItemCount());
    SetItemCount(count);
    RCPtr<LMenuListBoxItem> last = GetMenuItemControl(GetRowCount() - 1);
    if (!last)
        return S_FALSE;
    if (mTextMargin < 0)
    {
        // The room left of the labels up to the check mark's right edge, right of the shortcut
        // label, and 20 pixels between the two texts. A row without those parts has none.
        RCPtr<LControl> checkBox = last->GetChildControl(u"checkBox");
        RCPtr<LControl> hotKey = GetHotKeyLabel(last);
        const RectT<double>& row = last->GetRect();
        double left = checkBox ? checkBox->GetRect().x + checkBox->GetRect().width : 0;
        double right = hotKey ? row.width - (hotKey->GetRect().x + hotKey->GetRect().width) : 0;
        // With a check mark at x 4 and 16 wide, and a shortcut label ending 10 before the row's
        // right edge, the margin is 20 + 20 + 10 = 50. MeasureItemWidth adds it, so it must be
        // known before the loop.
        mTextMargin = int32_t(std::trunc(left)) + 20 + int32_t(std::trunc(right));
    }
    mSeparatorHeight = last->GetSeparatorHeight();
    // Both totals are accumulated in the loop and must restart here, or a second rebuild would
    // count the old separators again.
    mSeparatorCount = 0;
    mWidestItemWidth = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        RCPtr<LMenuItemDescriptor> item = MenuItem(i);
        ListItemData record;
        record.data = item;
        record.altLook = item->HasItems();
        record.separator = item->separator;
        // The record has to be stored before the item is measured, since MeasureItemWidth takes
        // the label from the record's data.
        SetItemRecord(i, record);
        SetItemChecked(i, item->checked);
        SetItemSeparator(i, item->separator);
        if (item->separator)
            ++mSeparatorCount;
        // Rows cover only the visible part of a long menu: an item without a row has none to
        // lay out.
        if (RCPtr<LListBoxItem> row = GetItemControl(ItemToRow(i)))
            row->UpdateLayoutRect();
        mWidestItemWidth = std::max(mWidestItemWidth, MeasureItemWidth(uint32_t(i)));
    }
    // The scroll bar's thickness is added to the widest item so that the bar does not take room
    // from the texts.
    SetClientWidth(std::trunc(GetScrollBarThickness().x) + mWidestItemWidth);
    RebindRows(0);
    return S_OK;
}

// The base class maps the item to a row; a negative row means there is nothing to dress. All parts
// are set on every call, because the row may have shown another item before. An index past the
// items leaves a blank, disabled row.
HRESULT LPopupMenu::GetVisibleRow(int32_t index, int32_t& row)
{
    HRESULT result = LCheckedListBox::GetVisibleRow(index, row);
    if (result < 0 || row < 0)
        return result;
    RCPtr<LMenuListBoxItem> control = GetMenuItemControl(row);
    if (!control)
        return result;
    RCPtr<LMenuItemDescriptor> item = MenuItem(index);
    if (item && index < GetItemCount())
    {
        SetShortcutText(control, item->shortcutText);
        control->SetSeparator(item->separator);
        control->SetEnabled(item->enabled);
        // Look 0 is unchecked, 7 is checked and 8 is checked under the pointer.
        int32_t look = !item->checked ? 0 : control->IsHovered() ? 8 : 7;
        control->SetCheckBoxLookIndex(look, 1);
    }
    else
    {
        SetShortcutText(control, StringW());
        control->SetEnabled(false);
        control->SetLookIndexChecked(0, 1);
        control->SetCheckBoxLookIndex(0, 1);
    }
    RCPtr<IControlLook> look = control->GetCurrentLook();
    RCPtr<LLabel> label = GetHotKeyLabel(control);
    // The shortcut label takes the text part of the row's current look, so it follows the row when
    // that look changes.
    if (look && look->GetTextPart() && label)
        label->SetLookClientPart(look->GetTextPart(), -1);
    return result;
}

int32_t LPopupMenu::GetContentHeight() const
{
    // Ten items with two separators, rows of 20 and separators of 6 give 8 * 20 + 2 * 6 = 172.
    return (GetItemCount() - mSeparatorCount) * mRowHeight + mSeparatorCount * mSeparatorHeight;
}

bool LPopupMenu::IsItemSelectable(int32_t index) const
{
    RCPtr<LMenuItemDescriptor> item = MenuItem(index);
    return item && item->enabled && !item->separator;
}

int32_t LPopupMenu::MeasureItemWidth(uint32_t index)
{
    RCPtr<LMenuItemDescriptor> item = MenuItem(int32_t(index));
    RCPtr<LMenuListBoxItem> last = GetMenuItemControl(GetRowCount() - 1);
    if (!item || !last)
        return 0;
    ItemData* record = GetCheckedItemRecord(int32_t(index));
    StringW label = record && record->data ? record->data->ToString() : StringW();
    RCPtr<LMeasurementRenderer> renderer = GetMainRenderer();
    RectT<float> labelBounds{}, shortcutBounds{};
    if (renderer)
    {
        renderer->MeasureText(labelBounds, label, last->GetFont());
        if (RCPtr<LLabel> hotKey = GetHotKeyLabel(last))
            renderer->MeasureText(shortcutBounds, item->shortcutText, hotKey->GetFont());
    }
    // Only the sum of the texts is rounded: 80.4 + 40.3 = 120.7 becomes 121, and a margin of 50
    // makes 171. An item without a shortcut still pays the full margin.
    return int32_t(std::round(labelBounds.width + shortcutBounds.width)) + mTextMargin;
}

// Looks up each command id first in the owner control's own keys, then in its window's, then in
// the application's; the first hit wins. Sub-items are resolved recursively, and a text that is
// already present is never replaced.
HRESULT LPopupMenu::ResolveShortcutTexts(const RCPtr<LMenuDescriptor>& menu)
{
    RCPtr<LNotificationReceiver> owner = GetOwner();
    if (!menu || !owner)
        return E_FAIL;
    const LControl* controlBindings = nullptr;
    const HotKeyMap* windowBindings = nullptr;
    RCPtr<IControlWindow> window = GetControlWindow();
    if (mOwner)
    {
        if (!window)
            return E_FAIL;
        // With an explicit owner, the window's keys count only if that owner is the receiver
        // behind the window's own queue; otherwise only application keys remain.
        if (mOwner.Get() ==
                static_cast<LNotificationReceiver*>(window->GetNotificationQueue()->GetPostingReceiver().Get()) &&
            window->GetHotKeys())
            windowBindings = &window->GetHotKeys()->hotKeyMap;
    }
    else
    {
        controlBindings = dynamic_cast<const LControl*>(owner.Get());
        RCPtr<IControlWindow> ownerWindow = controlBindings ? controlBindings->GetControlWindow() : nullptr;
        if (ownerWindow && ownerWindow->GetHotKeys())
            windowBindings = &ownerWindow->GetHotKeys()->hotKeyMap;
    }
    const RCPtr<LGlobalHotKeyManager>& appHotKeys = GetControlEnvironment().GetHotKeyManager();
    const HotKeyMap* appBindings = appHotKeys ? &appHotKeys->hotKeyMap : nullptr;
    for (uint32_t i = 0; i < menu->GetItemCount(); ++i)
    {
        RCPtr<LMenuItemDescriptor> item = menu->GetItem(i);
        if (item->HasItems())
        {
            ResolveShortcutTexts(item);
            continue;
        }
        if (!item->shortcutText.IsEmpty() || item->commandId.IsEmpty())
            continue;
        const WCHAR* id = item->commandId.GetString();
        KeyCode key;
        bool found = false;
        if (controlBindings && controlBindings->HasShortcutKey(id))
            key = controlBindings->GetShortcutKey(id), found = true;
        for (const HotKeyMap* map : {windowBindings, appBindings})
            if (!found && map && map->Contains(id))
                key = *map->GetKeyCodes(id).GetAt(0), found = true;
        // A code that is negative as a signed number yields no text, and key is read only after a
        // lookup has filled it.
        if (found && int32_t(key.code) >= 0)
            item->shortcutText = KeyCode::ToDisplayText(key);
    }
    return S_OK;
}

HRESULT LPopupMenu::UpdateItemStates()
{
    // The owner's updater is fetched once and kept; one set through SetItemUpdater takes
    // precedence.
    if (!mItemUpdater)
        if (LControl* owner = dynamic_cast<LControl*>(GetOwner().Get()))
            mItemUpdater = owner->GetMenuItemUpdater();
    if (!mItemUpdater || !mMenu)
        return S_OK;
    ClearSelection();
    RCPtr<LControl> control = mItemUpdater->GetControl();
    for (uint32_t i = mMenu->GetItemCount(); i-- > 0;)
    {
        RCPtr<LMenuItemDescriptor> item = mMenu->GetItem(i);
        if (item->HasItems() || item->separator)
            continue;
        MenuItemState state;
        // The state starts from the item's present values, so whatever the control leaves
        // untouched compares equal in SetItemState and changes nothing.
        mMenu->GetItemInfo(i, state);
        if (control)
            control->GetMenuCommandState(mMenu, i, item->commandId, state);
        SetItemState(i, state);
    }
    return S_OK;
}

// Separators keep their enabled flag, and entries with sub-items take no check mark. An unchanged
// state returns before any row is touched.
HRESULT LPopupMenu::SetItemState(uint32_t index, const MenuItemState& state)
{
    RCPtr<LMenuItemDescriptor> item = MenuItem(int32_t(index));
    if (!item)
        return E_INVALIDARG;
    MenuItemState current;
    mMenu->GetItemInfo(index, current);
    if (state == current)
        return S_FALSE;
    if (!item->separator)
        item->enabled = state.enabled;
    if (!item->separator && !item->HasItems())
    {
        item->checked = state.checked;
        SetItemChecked(int32_t(index), state.checked);
    }
    // A new label can change the widest item, so the whole menu is measured again; other changes
    // need only the row refreshed below.
    if (state.label != item->label)
    {
        item->label = state.label;
        RebuildItems();
    }
    int32_t row;
    GetVisibleRow(int32_t(index), row);
    return S_OK;
}
}
