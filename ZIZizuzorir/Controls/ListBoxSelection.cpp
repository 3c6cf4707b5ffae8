// The list box's selection and input: selecting ranges and strings, clicks and keys, the
// drop-down behaviour in which the pointer selects and a release activates, and the per-item
// notifications passed on from the rows.
#include "ZIZizuzorir/Controls/ListBox.h"

#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/DropDownControl.h"
#include "ZIZizuzorir/Controls/ScrollBar.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"

namespace VX
{
namespace
{
// Windows virtual-key codes. OnKeyDown compares them after PressedKey has shifted them into place.
constexpr uint8_t kPageUp = 0x21, kPageDown = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
                  kDown = 0x28, kReturn = 0x0D;

// The code of a pressed virtual key with the modifier bits given.
uint32_t PressedKey(uint8_t virtualKey, uint32_t modifierBits = 0)
{
    // The key sits in bits 16 to 23, so kUp (0x26) gives 0x260000 plus the pressed flag. Comparing
    // whole codes for equality therefore also rejects modifiers that were not asked for.
    return KeyCode::kPressed | (uint32_t(virtualKey) << 16) | modifierBits;
}
}

// Selects the items from anchor to end, both included, and returns the anchor's index or a
// negative error. With replace the selection becomes exactly that range; without it the range is
// added to what is selected.
int32_t LListBox::SetSelection(int32_t anchor, int32_t end, bool replace)
{
    int32_t count = GetItemCount();
    if (anchor < 0 || anchor >= count)
        return E_INVALIDARG;
    // A negative end means a single item: SetSelection(3, -1, true) leaves item 3 as the whole
    // selection.
    if (end < 0)
        end = anchor;
    // Unlike the anchor, an end past the list is no error: with 5 items, an end of 9 becomes 4.
    end = std::min(end, count - 1);
    // The single item asked for is already selected, and nothing else has to be cleared. It is
    // only scrolled into view, and no selection change is signalled.
    if (anchor == end && IsItemSelected(anchor) && (!replace || mSelectedCount == 1))
    {
        EnsureVisible(anchor);
        return anchor;
    }
    mAnchorIndex = anchor;
    mCaretIndex = end;
    bool changed = false;
    int32_t low = std::min(anchor, end), high = std::max(anchor, end);
    if (replace)
    {
        // All items are visited, since those outside the range must be cleared too. With 6 items,
        // item 0 selected and a range of 2 to 4, items 4, 3 and 2 go on and item 0 goes off.
        for (int32_t i = count - 1; i >= 0; --i)
        {
            bool inside = i >= low && i <= high;
            if (inside != IsItemSelected(i))
            {
                SetItemSelection(i, inside ? 1 : 0);
                changed = true;
            }
        }
    }
    else
    {
        // Walks from the anchor towards the end in either direction: anchor 4 and end 2 visit 4,
        // 3, 2. The exit test follows the body, so the end itself is selected and the caret comes
        // to rest on it.
        int32_t step = end >= anchor ? 1 : -1;
        for (int32_t i = anchor;; i += step)
        {
            mCaretIndex = i;
            if (!IsItemSelected(i))
            {
                SetItemSelection(i, 1);
                changed = true;
            }
            if (i == end)
                break;
        }
    }
    EnsureVisible(mCaretIndex);
    // One signal for the whole range, however many items changed.
    if (changed)
        SignalSelectionChange();
    return anchor;
}

// Takes one item out of the selection and moves the anchor and the caret off it, preferably to a
// selected neighbour. S_FALSE means that nothing was changed.
HRESULT LListBox::Deselect(int32_t index)
{
    if (index < 0 || index >= GetItemCount() || !IsItemSelected(index))
        return S_FALSE;
    SetItemSelection(index, 0);
    // Nothing is selected any more; -1 stands for no item in both indices.
    if (mSelectedCount == 0)
        mAnchorIndex = mCaretIndex = -1;
    else if (index != mCaretIndex)
    {
        // The caret stays where it is, and the anchor moves only if it was on this item. For item
        // 5 it goes to 6 if that is selected, else to 4, else to -1.
        if (index == mAnchorIndex)
            mAnchorIndex = IsItemSelected(index + 1) ? index + 1 : IsItemSelected(index - 1) ? index - 1 : -1;
    }
    else
    {
        // Must be read before the caret moves. If both were on item 3 and item 4 is selected, both
        // go to 4; an anchor elsewhere keeps its place.
        bool anchorFollows = mAnchorIndex == mCaretIndex;
        if (IsItemSelected(index + 1) || IsItemSelected(index - 1))
        {
            mCaretIndex = IsItemSelected(index + 1) ? index + 1 : index - 1;
            if (anchorFollows)
                mAnchorIndex = mCaretIndex;
        }
        else if (mAnchorIndex >= 0 && mAnchorIndex < GetItemCount() && mAnchorIndex != index)
            mCaretIndex = mAnchorIndex;
        else
        {
            // Without a selected neighbour or an anchor elsewhere, both go to the selected item
            // with the highest index. One exists, as mSelectedCount is not zero here.
            for (int32_t i = GetItemCount() - 1; i >= 0; --i)
                if (IsItemSelected(i))
                {
                    mCaretIndex = mAnchorIndex = i;
                    break;
                }
        }
    }
    SignalSelectionChange();
    return S_OK;
}

// Selects count items from first: 2 and 3 select items 2 to 4, replacing the earlier selection.
HRESULT LListBox::SelectItems(int32_t first, int32_t count)
{
    if (count == 0)
        return S_FALSE;
    // The sum is formed in 64 bits, since two large 32-bit values could overflow and slip past the
    // check.
    if (first < 0 || count < 0 || int64_t(first) + count > GetItemCount())
        return E_INVALIDARG;
    int32_t result = SetSelection(first, first + count - 1, /*replace*/ true);
    // SetSelection returns an index on success, which must not reach the caller as a result code.
    return result < 0 ? result : S_OK;
}

// True for an empty list as well, since SelectItems answers a count of 0 with S_FALSE, which is
// not negative.
bool LListBox::SelectAll()
{
    return SelectItems(0, GetItemCount()) >= 0;
}

void LListBox::ClearSelection()
{
    bool changed = false;
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (IsItemSelected(i))
        {
            SetItemSelection(i, 0);
            changed = true;
        }
    // Reset even if no item was selected, whereas the signal depends on a real change.
    mCaretIndex = mAnchorIndex = -1;
    if (changed)
        SignalSelectionChange();
}

// Stores a fractional selection value and keeps mSelectedCount in step with it. It signals nothing
// itself: callers do so once their whole change is made.
HRESULT LListBox::SetItemSelection(int32_t index, double value)
{
    ItemData* record = GetItemRecord(index);
    if (!record)
        return S_OK;
    // An item counts as selected from 0.5 up. Going from 0.2 to 0.7 adds one to the count; going
    // from 0.7 to 1 leaves it alone.
    bool before = record->selection >= 0.5, after = value >= 0.5;
    if (before != after)
        mSelectedCount += after ? 1 : -1;
    record->selection = value;
    int32_t row;
    GetVisibleRow(index, row);
    return S_OK;
}

double LListBox::GetItemSelection(int32_t index)
{
    ItemData* record = GetItemRecord(index);
    return record ? record->selection : 0;
}

// Uses the same 0.5 limit as SetItemSelection; a different one would make mSelectedCount disagree
// with the items reported here. An index without a record is not selected.
bool LListBox::IsItemSelected(int32_t index)
{
    ItemData* record = GetItemRecord(index);
    return record && record->selection >= 0.5;
}

// Rebuilds a member array in ascending order and returns a reference to it, so the next call
// overwrites what an earlier caller still refers to.
const Array<uint32_t>& LListBox::GetSelectedIndices()
{
    mSelectedIndices.SetCount(0);
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (IsItemSelected(i))
            mSelectedIndices.Add(uint32_t(i));
    return mSelectedIndices;
}

// Selects the next item whose text equals the given one and returns its index, or -1 if there is
// none.
int32_t LListBox::SelectString(const StringW& text, int32_t after, bool caseSensitive)
{
    int32_t count = GetItemCount();
    if (after < -1 || after >= count)
        after = -1;
    for (int32_t step = 1; step <= count; ++step)
    {
        // Starts behind the given item and wraps round: with 5 items and after at 3, the order is
        // 4, 0, 1, 2, 3. An after of -1 starts at 0. In an empty list the loop does not run, so
        // there is no division by zero.
        int32_t i = (after + step) % count;
        if (GetItem(i) && GetItemText(i).Compare(text, caseSensitive) == 0)
            return SetSelection(i, -1, true);
    }
    return -1;
}

int32_t LListBox::GetItemIndexAtPoint(int32_t x, int32_t y)
{
    RectT<double> client = GetLookClientRect(-1);
    // The right and bottom edges lie outside, here and in the row test below, so adjoining rows do
    // not both claim a point.
    if (x < client.x || y < client.y || x >= client.x + client.width || y >= client.y + client.height)
        return -1;
    // Row rectangles are in scrolled content coordinates: x 30 with a client left of 2 and a
    // scroll of 100 becomes 128.
    double contentX = x - client.x + mScrollOffset.x, contentY = y - client.y + mScrollOffset.y;
    for (int32_t r = GetRowCount() - 1; r >= 0; --r)
    {
        RCPtr<LListBoxItem> row = RowControl(r);
        if (!row)
            continue;
        const RectT<double>& rect = row->GetRect();
        if (contentX >= rect.x && contentY >= rect.y && contentX < rect.x + rect.width &&
            contentY < rect.y + rect.height)
            return FindItemIndex(row.Get());
    }
    return -1;
}

HRESULT LListBox::ActivateItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount() || !IsItemSelectable(index))
        return S_FALSE;
    // Hiding the list and the notification's handlers may release other references to it; this one
    // keeps it alive to the end.
    RCPtr<LControl> self(this);
    bool closes = CanCloseOnSelect();
    if (mDropDownMode && closes)
        SetVisible(false);
    if (mParent && closes)
        Distribute(LNotification::Create(u"NID_ITEM_ACTIVATED", nullptr));
    return S_OK;
}

// OnSelectionChanged runs in both modes. Listeners are not told in drop-down mode, where merely
// hovering over a row changes the selection.
void LListBox::SignalSelectionChange()
{
    OnSelectionChanged();
    if (!mDropDownMode)
        Distribute(LNotification::Create(u"NID_SELECTION_CHANGE", nullptr));
}

// Returns 0 for a key it takes, even if nothing moves, and 1 for one it leaves to others.
int32_t LListBox::OnKeyDown(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    uint32_t code = key->key.code;
    auto is = [code](uint8_t virtualKey) {
        return code == PressedKey(virtualKey) || code == PressedKey(virtualKey, KeyCode::kShiftBit);
    };
    auto toBar = [&](const RCPtr<LScrollbar>& bar) {
        if (bar)
            bar->OnKeyDown(key);
    };
    int32_t count = GetItemCount();
    // Hidden items (a collapsed node's children) are passed over like unselectable ones.
    auto reachable = [this](int32_t i) { return IsItemSelectable(i) && !GetItemRecord(i)->hidden; };
    if (is(kUp))
    {
        // Looks for the nearest reachable item above the caret. A caret at 0 or -1 has none, so
        // the selection stays.
        for (int32_t i = mCaretIndex - 1; mCaretIndex > 0 && i >= 0; --i)
            if (reachable(i))
            {
                SetSelection(i, -1, true);
                break;
            }
        return 0;
    }
    if (is(kDown))
    {
        // With no caret (-1) the search starts at item 0, so Down selects the first reachable
        // item.
        for (int32_t i = std::max(mCaretIndex + 1, 0); i < count; ++i)
            if (reachable(i))
            {
                SetSelection(i, -1, true);
                break;
            }
        return 0;
    }
    if (code == PressedKey(kLeft) || code == PressedKey(kRight))
        toBar(GetHorizontalBar());
    else if (code == PressedKey(kPageUp) || code == PressedKey(kPageDown))
        toBar(GetVerticalBar());
    else if (code == PressedKey(kHome) || code == PressedKey(kEnd))
    {
        toBar(GetHorizontalBar());
        toBar(GetVerticalBar());
    }
    else if (code == PressedKey(kReturn))
    {
        if (mCaretIndex >= 0)
            ActivateItem(mCaretIndex);
    }
    else
        return 1;
    return 0;
}

void LListBox::OnMouseMove(const RCPtr<LPointWithModifiersParam>& param)
{
    // Both condition bits must be set, hence the comparison with the full mask.
    if (!mDropDownMode || !param || (GetConditions() & (kCaptured | kLeftDragging)) != (kCaptured | kLeftDragging))
        return;
    int32_t index = GetItemIndexAtPoint(param->x, param->y);
    // Dragging off the items clears the selection, while an unselectable item leaves it as it was.
    if (index < 0)
        ClearSelection();
    else if (IsItemSelectable(index))
        SetSelection(index, -1, true);
}

void LListBox::OnLeftMouseUp(const RCPtr<LMouseButtonParam>& param)
{
    if (!mDropDownMode || !param)
        return;
    int32_t index = GetItemIndexAtPoint(param->x, param->y);
    if (index >= 0 && mParent)
    {
        ActivateItem(index);
        return;
    }
    if (!dynamic_cast<LDropDownControl*>(mParent.Get()))
        return;
    // A release over the owner ends the press that opened the list; elsewhere it closes it.
    PointT<double> point = mParent->MapPointFromControl(this, {double(param->x), double(param->y)});
    const RectT<double>& owner = mParent->GetRect();
    if (point.x < 0 || point.y < 0 || point.x >= owner.width || point.y >= owner.height)
        SetVisible(false);
}

int32_t LListBox::OnRowMouseDown(const RCPtr<LNotificationDistributor>& sender,
                                 const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(sender.Get()));
    RCPtr<LMouseButtonParam> press(dynamic_cast<LMouseButtonParam*>(notification->GetParameter().Get()));
    if (mDropDownMode || !row || !press || (press->button != 1 && press->button != 4))
        return 0;
    RCPtr<LControl> self(this);
    // Looked up before SetSelection, which may scroll the list and so give the item another row.
    int32_t index = FindItemIndex(row.Get());
    if (index < 0)
        return 0;
    bool doubleClick = press->pressWord != 0;
    if (press->button == 1)
    {
        SetSelection(index, index, true);
        HandPressToRow(index, row, press);
        if (doubleClick)
            Distribute(LNotification::Create(u"NID_ITEM_DOUBLE_CLICKED", nullptr));
        return 0;
    }
    // A right press does not select. It reports the item's index, and the second press of a double
    // click reports nothing.
    if (!doubleClick)
    {
        RCPtr<LHolder<int>> holder = LHolder<int>::Create();
        holder->Value() = index;
        Distribute(LNotification::Create(u"NID_ITEM_RIGHT_CLICK", holder));
    }
    HandPressToRow(index, row, press);
    return 0;
}

void LListBox::HandPressToRow(int32_t item, const RCPtr<LListBoxItem>& pressed, const RCPtr<LMouseButtonParam>& press)
{
    // The row is looked up afresh, since selecting may have scrolled. If the item is still in the
    // pressed row, or has no row, nothing is handed over.
    RCPtr<LListBoxItem> row = RowControl(ItemToRow(item));
    if (!row || row == pressed)
        return;
    pressed->ForgoNextCapture();
    // The press goes on in the row at the same point of it, and the pointer moves there: it
    // stays on the item it pressed.
    row->BeginCapture(press->button, press->x, press->y);
    RCPtr<IControlWindow> window = GetControlWindow();
    if (!window)
        return;
    // The press point is relative to the row: an origin of (200, 300) and a press at (15, 8) put
    // the cursor at (215, 308).
    PointT<double> origin = row->GetWindowOrigin();
    window->SetCursorPosition(PointT<double>{origin.x + press->x, origin.y + press->y}.Round());
    window->SetHoverControl(row);
}

int32_t LListBox::OnRowMouseUp(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    return 0;
}

int32_t LListBox::OnRowHoverChange(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(sender.Get()));
    RCPtr<LConditionsParam> record(dynamic_cast<LConditionsParam*>(notification->GetParameter().Get()));
    if (!row || !record || !row->IsEnabled(/*withAncestors*/ true))
        return 0;
    // Selects only on the change from not hovered or highlighted to either, not on later condition
    // changes while the state lasts.
    if (mDropDownMode && (record->current & kHoverOrHighlighted) && !(record->previous & kHoverOrHighlighted))
    {
        int32_t index = FindItemIndex(row.Get());
        if (index >= 0)
            SetSelection(index, -1, true);
    }
    DistributeItemConditions(row, record, u"NID_ITEM_HOVER_CONDITION_CHANGE");
    return 0;
}

int32_t LListBox::OnRowLeftDragChange(const RCPtr<LNotificationDistributor>& sender,
                                      const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(sender.Get()));
    RCPtr<LConditionsParam> record(dynamic_cast<LConditionsParam*>(notification->GetParameter().Get()));
    if (row && record && row->IsEnabled(/*withAncestors*/ true))
        DistributeItemConditions(row, record, u"NID_ITEM_LEFT_DRAG_CONDITION_CHANGE");
    return 0;
}

// Adds the item's index, look and hover state to the row's conditions, so that a listener need not
// know the row control.
void LListBox::DistributeItemConditions(const RCPtr<LListBoxItem>& row, const RCPtr<LConditionsParam>& record,
                                        const WCHAR* name)
{
    RCPtr<LItemConditionsParam> param(
        new LItemConditionsParam(*record, FindItemIndex(row.Get()), row->GetLookIndex(), row->IsHovered()));
    Distribute(LNotification::Create(name, param));
}
}
