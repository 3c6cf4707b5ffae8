// The list box's rows: the row design measured from the template, row controls cloned from it
// as the visible area needs them, rows bound to the items from the top item on, the top item
// following the vertical offset, and the list's extent and size following its items.
#include "ZIZizuzorir/Controls/ListBox.h"

#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Renderer/MeasurementRenderer.h"

#include "Platform/Text/NumberText.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
const WCHAR kTemplateItem[] = u"templateItem";
const WCHAR kItemEdited[] = u"NID_ITEM_EDITED";

// The descriptor's font grows its controls with their text.
bool ExpandsWithText(const RCPtr<LControlDescriptor>& descriptor)
{
    return descriptor && descriptor->mFont && descriptor->mFont->mXOverflow == kTextOverflowExpand;
}
}

LListBox::LListBox(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LListBox::~LListBox()
{
    mItems.clear();
    mTemplateDescriptor = nullptr;
    mNotificationHandler = nullptr;
}

// Rows come from one of two sources: a template, from which FillRows later makes as many as it
// needs, or a fixed set of rows already in the skin. The notification handler is made first
// because AdoptRow registers through it in both cases.
HRESULT LListBox::Initialize()
{
    HRESULT result = LScrollView::Initialize();
    mNotificationHandler = new LNotificationHandler<LListBox>(this);
    if (result < 0)
        return result;
    SetAutoClientExtent(0, 0, 0);
    if (RCPtr<LControl> itemTemplate = GetChildControl(kTemplateItem))
    {
        // The template control is closed below, but its descriptor is kept: CreateItemControl
        // builds new rows from it, and FillRows makes none without it.
        mTemplateDescriptor = itemTemplate->GetDescriptor();
        SetItemTemplate(itemTemplate);
        // Known before any row exists: a list holding such a list makes its editing columns
        // focusable when it is made, empty.
        if (auto* row = dynamic_cast<LListBoxItem*>(itemTemplate.Get()))
            mEditableItems = row->HasEditor();
        itemTemplate->Close();
        // The scroll step is the row height, so this has to follow SetItemTemplate, which measures
        // it.
        SetStepScrolling(1, true, mRowHeight);
        UpdateScrollBarRanges();
        if (mStringTable)
            LoadItemsFromStrings(mStringTable);
        return result;
    }
    // Without a template the skin's own rows "item1", "item2", ... are the rows and their texts
    // the items.
    int32_t found = 0;
    // The numbering must have no gaps: with "item1", "item2" and "item4" the loop stops at the
    // missing third and finds two rows.
    for (;; ++found)
    {
        RCPtr<LListBoxItem> row = GetPart<LListBoxItem>(StringW::Format(u"item%d", found + 1));
        if (!row)
            break;
        if (found == 0)
            SetItemTemplate(row);
        // Rows are remembered by their insertion position among the children, not by pointer;
        // RowControl looks them up in the same order.
        mRowControls.push_back(uint32_t(GetChildIndex(row.Get(), kInsertionOrder)));
        InsertItemRecord(found);
        SetItem(found, CreateTextItem(row->LControl::GetText()));
        AdoptRow(row);
    }
    if (found > 0)
    {
        RebindRows(0);
        if (mDropDownMode)
            ResizeToContent(GetContentHeight());
        UpdateClientExtent();
    }
    return result;
}

// Used for rows cloned from the template and for rows the skin supplies, so both react to the
// pointer alike. Rows adopted later take the current drop-down mode here, while SetDropDownMode
// updates those that exist already.
void LListBox::AdoptRow(const RCPtr<LListBoxItem>& row)
{
    RCPtr<LNotificationDistributor> sender(row.Get());
    mNotificationHandler->RegisterHandler(&LListBox::OnRowMouseDown, 0, sender, u"NID_MOUSE_DOWN", 0);
    mNotificationHandler->RegisterHandler(&LListBox::OnRowMouseUp, 0, sender, u"NID_MOUSE_UP", 0);
    mNotificationHandler->RegisterHandler(&LListBox::OnRowLeftDragChange, 0, sender, u"NID_LEFT_DRAG_CONDITION_CHANGE",
                                          0);
    mNotificationHandler->RegisterHandler(&LListBox::OnRowHoverChange, 0, sender, u"NID_HOVER_CONDITION_CHANGE", 0);
    row->SetDropDownMode(mDropDownMode);
    row->SetDragThreshold(mItemDragThreshold);
}

// Narrows the list while the row is measured, then puts the width limits and the width of its own
// layout back. Both callers that pass a template control close it afterwards, so the measured
// values have to be kept in the list.
HRESULT LListBox::SetItemTemplate(const RCPtr<LControl>& control)
{
    double initialWidth = mRect.width;
    double nonClient = NonClientHeight();
    LayoutLimit minimum, maximum;
    GetMinMaxSize(0, minimum, maximum);
    // With the old minimum in force the list could not become as narrow as the next step asks, so
    // the minimum is set to zero until the row has been measured.
    LayoutLimit shrinkable = minimum;
    shrinkable.named = false;
    shrinkable.relOffset = 0;
    shrinkable.absOffset = 0;
    SetMinMaxSize(0, shrinkable, maximum);
    SetClientWidth(mRect.width - GetClientRect().width);
    if (auto* row = dynamic_cast<LListBoxItem*>(control.Get()))
        row->MeasureRow(mTextMargin, mRowHeight);
    // A list that grows with its text and has no minimum of its own takes its starting width as
    // the minimum, so short items do not make it narrower than it was designed.
    if (ExpandsWithText(mTemplateDescriptor) && minimum.absOffset == 0)
        minimum.absOffset = initialWidth;
    SetMinMaxSize(0, minimum, maximum);
    LayoutPosition position;
    LayoutSize size;
    GetPlacement(0, position, size);
    if (mDescriptor && mDescriptor->mLayout)
        size = mDescriptor->mLayout->mAxes[0].size;
    SetPlacement(0, position, size);
    // An empty drop-down list still gets the height of one row.
    if (mDropDownMode)
        ResizeToContent(int32_t(std::max(GetItemCount(), 1) * mRowHeight + nonClient));
    // FillRows waits for this, so no row is cloned before the row design has been measured.
    mLaidOut = true;
    return S_OK;
}

// Adds one row below the existing ones and binds it to its item. The new row is fully registered
// and recorded before the creation notification goes out, so listeners receive a row that is
// already in use.
HRESULT LListBox::CreateItemControl()
{
    IControlCreator* factory = GetControlEnvironment().GetControlCreator();
    if (!mTemplateDescriptor || !factory)
        return E_FAIL;
    // The layout is cloned because its vertical position is rewritten for the new row; the
    // template's own layout has to stay as it is for the next one.
    RCPtr<LLayoutDescriptor> layout = mTemplateDescriptor->mLayout ? mTemplateDescriptor->mLayout->Clone()
                                                                   : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    // Each row sits directly below the previous one, the first at the client's top.
    LayoutPosition& y = layout->mAxes[1].position;
    y.docked = true;
    y.anchor = 0;
    y.absOffset = 0;
    if (mRowControls.empty())
    {
        y.reference = kPositionClient;
        y.relOffset = 0;
    }
    else
    {
        y.reference = kPositionSibling;
        // The previous row is referred to by name, which is why the names below are numbered: the
        // third row is "ItemControl3" and hangs under "ItemControl2".
        y.referenceName = RowControl(GetRowCount() - 1)->GetName();
        y.relOffset = 1.0f;
    }
    RCPtr<LControlDescriptor> descriptor = LControlFactory::CreateDescriptorFromTemplate(
        mTemplateDescriptor, layout, StringW::Format(u"ItemControl%d", GetRowCount() + 1));
    RCPtr<LControl> control = factory->CreateChildControl(descriptor, RCPtr<LControl>(this));
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(control.Get()));
    if (!row)
    {
        // A template that yields some other kind of control cannot serve as a row. The control is
        // closed again, and the failure ends the loop in FillRows.
        if (control)
            control->Close();
        return E_FAIL;
    }
    mEditableItems = row->HasEditor();
    if (mEditableItems)
        mNotificationHandler->RegisterHandler(&LListBox::OnRowItemEdited, 0, RCPtr<LNotificationDistributor>(row.Get()),
                                              kItemEdited, 0);
    AdoptRow(row);
    row->UseParentToolTip();
    // The row must be recorded before the binding below, as GetVisibleRow finds no row beyond the
    // recorded count. With nothing hidden and top item 5, the third row is then bound to item 5 +
    // 3 - 1 = 7.
    mRowControls.push_back(uint32_t(GetChildIndex(row.Get(), kInsertionOrder)));
    int32_t shown;
    GetVisibleRow(mTopIndex + GetRowCount() - 1, shown);
    Distribute(LNotification::Create(u"NID_ITEM_CONTROL_CREATED", row));
    return S_OK;
}

// The stored position is resolved on each call. The result is null for a row number out of range,
// a position past the children, or a child that is not a list box item, so callers have to check
// it.
RCPtr<LListBoxItem> LListBox::RowControl(int32_t row) const
{
    if (row < 0 || row >= GetRowCount())
        return nullptr;
    const ChildControlList& children = const_cast<LListBox*>(this)->mChildren;
    if (mRowControls[size_t(row)] >= children.GetCount())
        return nullptr;
    return RCPtr<LListBoxItem>(dynamic_cast<LListBoxItem*>(
        const_cast<ChildControlList&>(children).GetAt(mRowControls[size_t(row)], kInsertionOrder).Get()));
}

RCPtr<LListBoxItem> LListBox::GetItemControl(int32_t row) const
{
    return RowControl(row);
}

// Finds the row by counting the shown items from the top item up to the index, and binds it as a
// side effect. With top item 4 and item 5 hidden, index 7 passes items 4 and 6 and lands in row 2.
// Items above the top, hidden items and items below the last row give S_FALSE and row -1.
HRESULT LListBox::GetVisibleRow(int32_t index, int32_t& row)
{
    row = -1;
    int32_t count = GetItemCount();
    if (index < mTopIndex || (index < count && GetItemRecord(index)->hidden))
        return S_FALSE;
    // Counting stops past the last row: an item that far down has none.
    int32_t shown = 0;
    // Indices past the last item count as shown, so such an index still reaches a row, which is
    // then disabled below.
    for (int32_t i = mTopIndex; i < index && shown < GetRowCount(); ++i)
        if (i >= count || !GetItemRecord(i)->hidden)
            ++shown;
    if (shown >= GetRowCount())
        return S_FALSE;
    row = shown;
    RCPtr<LListBoxItem> control = RowControl(shown);
    if (!control)
        return S_FALSE;
    if (index < count)
        control->SetItemData(*GetItemRecord(index), /*relayout*/ !mDeferItemLayout);
    control->SetEnabled(index < count);
    return S_OK;
}

// The reverse of GetVisibleRow's count: the row's position is counted down over the shown items
// from the top. Row 2 with top item 4 and item 5 hidden passes 4 and 6 and gives 7. A row that has
// no item gives -1, like a control that is not a row.
int32_t LListBox::FindItemIndex(const LControl* row) const
{
    int32_t position = -1;
    for (int32_t r = 0; r < GetRowCount(); ++r)
        if (RowControl(r).Get() == row)
            position = r;
    if (position < 0)
        return -1;
    int32_t count = GetItemCount();
    for (int32_t i = mTopIndex; i < count; ++i)
    {
        if (const_cast<LListBox*>(this)->GetItemRecord(i)->hidden)
            continue;
        if (position-- == 0)
            return i;
    }
    return -1;
}

int32_t LListBox::GetRowItemIndex(const RCPtr<LListBoxItem>& row) const
{
    return mTopIndex >= GetItemCount() ? -1 : FindItemIndex(row.Get());
}

// Counts as GetVisibleRow does but binds nothing, and unlike it answers -1 for an index past the
// last item.
int32_t LListBox::ItemToRow(int32_t index) const
{
    int32_t count = GetItemCount();
    if (index < mTopIndex || index >= count || const_cast<LListBox*>(this)->GetItemRecord(index)->hidden)
        return -1;
    int32_t shown = 0;
    for (int32_t i = mTopIndex; i < index && shown < GetRowCount(); ++i)
        if (!const_cast<LListBox*>(this)->GetItemRecord(i)->hidden)
            ++shown;
    return shown < GetRowCount() ? shown : -1;
}

// Adds rows until the last one reaches the bottom of the visible area. Rows are not taken away
// here, so a list that becomes smaller keeps those it has.
void LListBox::FillRows()
{
    if (mFillingRows || mApplyingListDescriptor || !mLaidOut || !mTemplateDescriptor)
        return;
    // Creating a row can change the children and their layout, and UpdateDirtyRegion and
    // CheckClientRectChanged both call back into this method; the flag stops a nested call from
    // adding rows of its own.
    mFillingRows = true;
    double visibleHeight = GetClientRect().height;
    double visibleBottom = mScrollOffset.y + visibleHeight;
    // A row that adds no height would never fill the area, and no more rows than pixels can show.
    auto addsHeight = [this]() {
        RCPtr<LListBoxItem> last = RowControl(GetRowCount() - 1);
        return !last || last->GetRect().height > 0;
    };
    auto lastBottom = [this]() {
        RCPtr<LListBoxItem> last = RowControl(GetRowCount() - 1);
        return last ? last->GetRect().y + last->GetRect().height : mScrollOffset.y;
    };
    // With rows 14 high, an area of 100 and no scroll offset, seven rows end at 98, so an eighth
    // is made and ends at 112. The row count is also capped by the height in pixels.
    while (addsHeight() && lastBottom() < visibleBottom && GetRowCount() < std::max(1, int32_t(visibleHeight)))
        if (CreateItemControl() < 0)
            break;
    mFillingRows = false;
}

// Empties the surplus rows first, then binds the items from the given index through the one in the
// last used row. Indices above the top or hidden in between bind nothing, so a caller may pass any
// starting index, even a negative one.
HRESULT LListBox::RebindRows(int32_t from)
{
    if (mRowControls.empty())
        return S_FALSE;
    int32_t count = GetItemCount();
    // Hidden items take no row: the rows past the shown items are emptied. Counting stops once
    // every row has an item.
    int32_t shown = 0;
    for (int32_t i = mTopIndex; i < count && shown < GetRowCount(); ++i)
        if (!GetItemRecord(i)->hidden)
            ++shown;
    // With ten rows and six shown items from the top on, this is 5, and rows 6 to 9 are emptied
    // and disabled.
    int32_t last = std::min(shown, GetRowCount()) - 1;
    for (int32_t r = last + 1; r < GetRowCount(); ++r)
        if (RCPtr<LListBoxItem> row = RowControl(r))
        {
            row->SetItemData(ItemData(), /*relayout*/ true);
            row->SetEnabled(false);
        }
    HRESULT result = S_FALSE;
    if (last >= 0)
    {
        int32_t through = GetRowItemIndex(RowControl(last));
        int32_t row;
        for (int32_t index = std::max(from, 0); index <= through; ++index)
            if ((result = GetVisibleRow(index, row)) < 0)
                break;
    }
    return result;
}

// Turns an item index into a row count for the scroll offset. With item 2 hidden, index 5 gives 4.
// The index may lie outside the items and is limited to their range.
int32_t LListBox::ShownItemsBefore(int32_t index)
{
    if (mHiddenCount == 0)
        return std::clamp(index, 0, GetItemCount());
    int32_t shown = 0;
    for (int32_t i = 0; i < std::min(index, GetItemCount()); ++i)
        if (!GetItemRecord(i)->hidden)
            ++shown;
    return shown;
}

// The rows are rebound to the new top before the base class works out its region. An unchanged top
// costs no rebinding, and a result of -1 leaves the top as it is.
int32_t LListBox::UpdateClipRegion()
{
    int32_t count = GetItemCount();
    if (count == 0)
        mTopIndex = 0;
    else
    {
        int32_t top = TopAtScrollOffset();
        if (top >= 0 && top != mTopIndex)
            MoveTopTo(top);
    }
    return LScrollView::UpdateClipRegion();
}

// The inverse of the offset EnsureVisible sets. With rows 14 high, an offset of 45 has three whole
// rows above it, so the top is item 3, or item 4 if item 1 is hidden.
int32_t LListBox::TopAtScrollOffset()
{
    if (mRowHeight <= 0)
        return -1;
    int32_t above = int32_t(mScrollOffset.y / mRowHeight);
    if (mHiddenCount == 0)
        return GetItemCount() == 0 ? -1 : above >= 0 && above < GetItemCount() ? above : GetItemCount() - 1;
    int32_t top = -1, lastShown = -1;
    for (int32_t i = 0, passed = 0; i < GetItemCount(); ++i)
    {
        if (GetItemRecord(i)->hidden)
            continue;
        lastShown = i;
        if (top < 0 && passed++ == above)
            top = i;
    }
    return top < 0 ? lastShown : top;
}

void LListBox::MoveTopTo(int32_t top)
{
    // Stored before the rebinding, because GetVisibleRow and FindItemIndex count from it.
    mTopIndex = top;
    RebindRows(top);
    // The focus passes back through the list, whose rows now show other items.
    RCPtr<IControlWindow> window = GetControlWindow();
    RCPtr<LControl> focus = window ? window->GetFocusControl() : nullptr;
    if (focus && focus->GetParent().Get() == this && dynamic_cast<LListBoxItem*>(focus.Get()))
    {
        focus->SetVisible(false);
        focus->SetVisible(true);
    }
}

// Scrolls no further than needed to show the item, and also pulls the list back when its top lies
// too far down to fill the rows. It changes only the scroll offset; the rows follow through
// UpdateClipRegion.
HRESULT LListBox::EnsureVisible(int32_t index)
{
    int32_t count = GetItemCount();
    if (index < 0 || index >= count)
        return E_INVALIDARG;
    // A hidden item is replaced by the nearest shown one before it or, if there is none, the
    // nearest after it.
    if (GetItemRecord(index)->hidden)
    {
        int32_t shown = -1;
        for (int32_t i = index - 1; i >= 0 && shown < 0; --i)
            if (!GetItemRecord(i)->hidden)
                shown = i;
        for (int32_t i = index + 1; i < count && shown < 0; ++i)
            if (!GetItemRecord(i)->hidden)
                shown = i;
        if (shown < 0)
            return S_FALSE;
        index = shown;
    }
    if (mRowControls.empty())
        return S_FALSE;
    int32_t rows = std::max(1, GetFullyVisibleRowCount());
    // The top when the last `rows` shown items fill the rows.
    int32_t maxTop = -1;
    // Counts back from the end: 20 items, none hidden, and five fully visible rows give 15.
    for (int32_t i = count - 1, filled = 0; i >= 0 && filled < rows; --i)
        if (!GetItemRecord(i)->hidden)
        {
            maxTop = i;
            ++filled;
        }
    int32_t last = FindItemIndex(RowControl(rows - 1).Get());
    // The last fully visible row may have no item, which means the end of the list is already in
    // view.
    if (last < 0)
        last = count - 1;
    if (mTopIndex <= index && index <= last && maxTop >= mTopIndex)
        return S_OK;
    // With five rows, top 3 and a highest top of 15, index 12 scrolls to top 8, so rows show 8 to
    // 12. Index 17 gives 15, and index 1, above the top, becomes the top itself.
    int32_t top = index;
    if (index > mTopIndex && index < maxTop)
    {
        // The item becomes the last fully visible row.
        for (int32_t i = index - 1, above = 0; i >= 0 && above < rows - 1; --i)
            if (!GetItemRecord(i)->hidden)
            {
                top = i;
                ++above;
            }
    }
    else if (index >= maxTop)
        top = maxTop;
    if (top == mTopIndex)
        return S_OK;
    // Rows passing under the pointer must not select while the list scrolls.
    bool dropDown = mDropDownMode;
    mDropDownMode = false;
    // The offset is in shown rows, not item indices: top 8 with nothing hidden and rows 14 high
    // gives 112, from which TopAtScrollOffset gets 8 back.
    SetScrollOffset({mScrollOffset.x, double(ShownItemsBefore(top) * mRowHeight)});
    mDropDownMode = dropDown;
    return S_OK;
}

// Rows are laid out downwards, so the first one cut off by the lower edge ends the count. A height
// of 100 with rows 14 high gives 7, though FillRows makes eight.
int32_t LListBox::GetFullyVisibleRowCount() const
{
    double bottom = mScrollOffset.y + GetClientRect().height;
    int32_t rows = 0;
    for (; rows < GetRowCount(); ++rows)
    {
        RCPtr<LListBoxItem> row = RowControl(rows);
        if (!row || row->GetRect().y + row->GetRect().height > bottom)
            break;
    }
    return rows;
}

// Based on the shown items, not on the row controls, so the scroll range covers items that have no
// row. Ten items with two hidden and rows 14 high give 112.
int32_t LListBox::GetContentHeight() const
{
    return (GetItemCount() - mHiddenCount) * mRowHeight;
}

// Measured with the first row's font, so the result is 0 until a row exists. The half added before
// truncation rounds to the nearest whole: margin 6 and text 40.6 wide give 47.
int32_t LListBox::GetItemWidth(int32_t index)
{
    if (index < 0 || index >= GetItemCount() || mRowControls.empty())
        return 0;
    RCPtr<LMeasurementRenderer> renderer = GetMainRenderer();
    RCPtr<LListBoxItem> first = RowControl(0);
    RectT<float> bounds{};
    if (renderer && first)
        renderer->MeasureText(bounds, ListItemText(GetItemRecord(index)->data), first->GetFont());
    return int32_t(float(mTextMargin) + (bounds.width + 0.5f));
}

HRESULT LListBox::UpdateClientExtent()
{
    if (mBulkUpdate)
        return S_FALSE;
    // A template with a width of its own, or without a layout, lets the rows be as wide as the
    // widest item. Otherwise their width depends on something else, and the extent's width is 0.
    bool fixedWidth = !mTemplateDescriptor || !mTemplateDescriptor->mLayout ||
                      mTemplateDescriptor->mLayout->mAxes[0].size.reference == kSizeSelf;
    double width = fixedWidth ? mWidestItemWidth : 0;
    SetClientExtent({width, double(GetContentHeight())});
    if (!fixedWidth)
        return S_OK;
    // All rows as wide as the widest item, scrolling sideways together.
    LayoutPosition centred;
    centred.anchor = 0.5f;
    centred.reference = kPositionClient;
    centred.relOffset = 0.5f;
    LayoutSize fixed;
    fixed.reference = kSizeSelf;
    fixed.absOffset = width;
    for (int32_t r = 0; r < GetRowCount(); ++r)
        if (RCPtr<LListBoxItem> row = RowControl(r))
            row->SetPlacement(0, centred, fixed);
    return S_OK;
}

// The new width is stored before the extent is updated, since UpdateClientExtent reads it. An
// unchanged width returns early and causes no layout work.
HRESULT LListBox::SetWidestItemWidth(int32_t width)
{
    if (mBulkUpdate || width == mWidestItemWidth)
        return S_FALSE;
    mWidestItemWidth = width;
    UpdateClientExtent();
    if (ExpandsWithText(mTemplateDescriptor))
        SetClientWidth(GetScrollBarThickness().x + width);
    return S_OK;
}

// Measures the text of all items, hidden ones included, so its cost grows with the list and
// showing an item again needs no wider extent.
HRESULT LListBox::UpdateWidestItemWidth()
{
    int32_t widest = 0;
    for (int32_t i = 0; i < GetItemCount(); ++i)
        widest = std::max(widest, GetItemWidth(i));
    return SetWidestItemWidth(widest);
}

void LListBox::OnScrollBarShown(int32_t axis)
{
    // The vertical bar takes its thickness from the width, so a list that fits its text is sized
    // again to leave the widest item its full room.
    if (axis == 1 && ExpandsWithText(mTemplateDescriptor))
        SetClientWidth(GetScrollBarThickness().x + mWidestItemWidth);
}

// Converts a client width into a control width by adding the current frame. A list 200 wide with a
// client width of 190 that is asked for 120 becomes 130 wide.
void LListBox::SetClientWidth(double width)
{
    LayoutPosition position;
    LayoutSize size;
    GetPlacement(0, position, size);
    size.reference = kSizeSelf;
    size.relOffset = 0;
    size.absOffset = RoundLayout(mRect.width - GetLookClientRect(-1).width + width);
    SetPlacement(0, position, size);
}

double LListBox::NonClientHeight() const
{
    return mRect.height - GetLookClientRect(-1).height;
}

HRESULT LListBox::ResizeToContent(int32_t height)
{
    if (mBulkUpdate)
        return S_FALSE;
    RCPtr<LControl> root = GetRootControl();
    // The root's height limits a long list, but one row is still allowed when there is no root or
    // it is lower than a row. Content of 900 in a root 600 high is cut to 600 before the frame is
    // added.
    int32_t cap = std::max(mRowHeight, root ? int32_t(root->GetRect().height) : 0);
    LayoutPosition position;
    LayoutSize size;
    GetPlacement(1, position, size);
    size.reference = kSizeSelf;
    size.relOffset = 0;
    size.absOffset = RoundLayout(std::min(height, cap) + NonClientHeight());
    SetPlacement(1, position, size);
    return S_OK;
}

void LListBox::SnapHeightToRows()
{
    double frame = NonClientHeight();
    // Keeps whole rows inside the frame, and at least one. With a frame of 4 and rows 14 high, a
    // limit of 100 becomes 4 + 6 * 14 = 88.
    auto snapped = [&](double offset) {
        return std::max(frame + mRowHeight, frame + mRowHeight * std::trunc((offset - frame) / mRowHeight));
    };
    LayoutLimit minimum, maximum;
    GetMinMaxSize(1, minimum, maximum);
    // A limit no larger than the frame has no room for rows and is left alone, so an unset limit
    // of 0 stays unset.
    if (minimum.absOffset > frame)
        minimum.absOffset = snapped(minimum.absOffset);
    if (maximum.absOffset > frame)
        maximum.absOffset = snapped(maximum.absOffset);
    if (minimum.absOffset > 0 || maximum.absOffset > 0)
        SetMinMaxSize(1, minimum, maximum);
    LayoutPosition position;
    LayoutSize size;
    GetPlacement(1, position, size);
    if (size.absOffset > 0)
    {
        size.absOffset = std::max(frame + mRowHeight, frame + mRowHeight * std::trunc(size.absOffset / mRowHeight));
        SetPlacement(1, position, size);
    }
}

HRESULT LListBox::SetDropDownMode(bool dropDown)
{
    mDropDownMode = dropDown;
    for (int32_t r = 0; r < GetRowCount(); ++r)
        if (RCPtr<LListBoxItem> row = RowControl(r))
            row->SetDropDownMode(dropDown);
    return S_OK;
}

void LListBox::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    LScrollView::UpdateConditions(record);
    // The exclusive or leaves the bits that differ, so the look is chosen again only when the
    // enabled or focus condition has changed.
    if (!record || !((record->previous ^ record->current) & (kEnabled | kHasFocus)))
        return;
    // Disabled takes precedence over focused. A skin with fewer looks than the chosen index needs
    // falls back to look 0.
    uint32_t look = !IsEnabled(/*withAncestors*/ true) ? 1 : mHasFocus ? 2 : 0;
    SetLookIndex(look < GetLookCount() ? look : 0);
}

// More rows may fit after a resize, so they are made first. Asking for the current top item then
// moves the list up if it would otherwise show empty rows below the last item.
void LListBox::CheckClientRectChanged()
{
    LScrollView::CheckClientRectChanged();
    FillRows();
    if (GetItemCount() > 0)
        EnsureVisible(std::min(mTopIndex, GetItemCount() - 1));
}

void LListBox::UpdateDirtyRegion(const RCPtr<LControl>& child)
{
    LScrollView::UpdateDirtyRegion(child);
    FillRows();
}

void LListBox::OnChildRemoved(const RCPtr<LControl>& child, int32_t position)
{
    // Closing the template before any row has been recorded also arrives here, and must not take
    // an entry from the empty list.
    if (dynamic_cast<LListBoxItem*>(child.Get()) && !mRowControls.empty())
    {
        for (uint32_t& stored : mRowControls)
            if (int32_t(stored) > position)
                --stored;
        mRowControls.pop_back();
    }
    LScrollView::OnChildRemoved(child, position);
}

HRESULT LListBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Holds FillRows back while the template descriptor is being replaced, so no row is cloned
    // from a half-applied skin. The rows are bound again once the base class is done.
    mApplyingListDescriptor = true;
    mTemplateDescriptor = nullptr;
    HRESULT result = LScrollView::ApplyDescriptor(descriptor);
    mApplyingListDescriptor = false;
    RebindRows(mTopIndex);
    if (IsCreated())
        UpdateWidestItemWidth();
    return result;
}

// Without a child, only a descriptor named "templateItem" is accepted: it becomes the new template
// and is measured through a temporary control. With a child, a numbered skin row has its position
// recorded before the base class applies the descriptor.
HRESULT LListBox::ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (!child)
    {
        IControlCreator* factory = GetControlEnvironment().GetControlCreator();
        if (!descriptor || descriptor->GetControlName() != StringW(kTemplateItem) || !factory)
            return E_FAIL;
        // Set before the measurement, because SetItemTemplate reads the template's font from it to
        // decide on the minimum width.
        mTemplateDescriptor = descriptor;
        RCPtr<LControl> control = factory->CreateChildControl(descriptor, RCPtr<LControl>(this));
        if (auto* row = dynamic_cast<LListBoxItem*>(control.Get()))
        {
            SetItemTemplate(control);
            mEditableItems = row->HasEditor();
        }
        if (control)
            control->Close();
        return S_OK;
    }
    if (!descriptor)
        return S_OK;
    const StringW& name = child->GetName();
    if (dynamic_cast<LListBoxItem*>(child.Get()) && name.StartsWith(StringW(u"item")))
    {
        // The number follows the four letters of "item", so "item3" goes into slot 2. A name
        // without digits there gives 0 and is not recorded.
        int32_t number = _wtoi(name.Mid(4).GetString());
        if (number > 0)
        {
            if (mRowControls.size() < size_t(number))
                mRowControls.resize(size_t(number));
            mRowControls[size_t(number - 1)] = uint32_t(GetChildIndex(child.Get(), kInsertionOrder));
        }
    }
    return LScrollView::ApplyChildDescriptor(child, descriptor);
}
}
