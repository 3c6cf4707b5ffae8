/*
 * Shows one chosen text on a closed face and lets the user pick another from a child list box that
 * opens above or below it, or type one into an optional text box. SetSelectedIndex is where a
 * choice takes effect: it stores the index, updates the shown text and the text box, and then
 * reports the change. The list's and text box's notifications reach the combo box through handlers
 * registered in Initialize, which must find the list first. Whether the drop-down is open is not
 * stored but asked of the list, and the look is worked out from that, the focus and the hover.
 */
#include "ZIZizuzorir/Controls/ComboBox.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/TextBox.h"

#include "Platform/Text/NumberText.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
const WCHAR kListBox[] = u"listBox";
const WCHAR kTextBox[] = u"textBox";
// The list keeps this far from the window's top and bottom edges.
constexpr double kEdgeMargin = 5;
constexpr uint8_t kDownKey = 0x28, kReturnKey = 0x0D, kEscapeKey = 0x1B;

// UpdateLook computes indices into this order, so entries must not be moved: closed is 1 for focus
// plus 2 for hover (both give 3), open is 4, or 5 with hover, and disabled is 6.
const WCHAR* const kLookNames[] = {
    u"COMBO_CLOSED",       u"COMBO_CLOSED_FOCUSED",     u"COMBO_CLOSED_HOVER", u"COMBO_CLOSED_HOVER_FOCUSED",
    u"COMBO_OPEN_FOCUSED", u"COMBO_OPEN_HOVER_FOCUSED", u"COMBO_DISABLED",
};

// The whole code must match, the pressed flag with the virtual key above the low 16 bits (Down
// gives 0x280000), so a key carrying any further bit does not count. A null key gives false.
bool IsPlainKey(const RCPtr<LKeyParam>& key, uint8_t virtualKey)
{
    return key && key->key.code == (KeyCode::kPressed | (uint32_t(virtualKey) << 16));
}

// The descriptor's layout limit of the axis; all 0 without a layout.
void SkinLimits(const RCPtr<LControlDescriptor>& descriptor, int32_t axis, LayoutLimit& minimum, LayoutLimit& maximum)
{
    // Cleared first, because callers take an absOffset of 0 as "the skin sets no limit".
    minimum = maximum = LayoutLimit();
    if (descriptor && descriptor->mLayout)
    {
        minimum = descriptor->mLayout->mAxes[axis].minimum;
        maximum = descriptor->mLayout->mAxes[axis].maximum;
    }
}
}

LComboBox::LComboBox(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LComboBox::~LComboBox()
{
    mListBox = nullptr;
    mNotificationHandler = nullptr;
}

// Looked up on each call, since the text box is optional; callers test the result for null.
RCPtr<LTextBox> LComboBox::GetTextBox() const
{
    return GetPart<LTextBox>(kTextBox);
}

bool LComboBox::HasTextBox() const
{
    return bool(GetTextBox());
}

HRESULT LComboBox::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return E_FAIL;
    mListBox = GetPart<LListBox>(kListBox);
    if (!mListBox)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LComboBox>(this);
    RCPtr<LNotificationDistributor> list(mListBox.Get());
    mNotificationHandler->RegisterHandler(&LComboBox::OnListVisibilityChange, 0, list,
                                          u"NID_VISIBLITY_CONDITION_CHANGE", 0);
    mNotificationHandler->RegisterHandler(&LComboBox::OnItemActivated, 0, list, u"NID_ITEM_ACTIVATED", 0);
    if (RCPtr<LTextBox> textBox = GetTextBox())
    {
        RCPtr<LNotificationDistributor> box(textBox.Get());
        mNotificationHandler->RegisterHandler(&LComboBox::PassOn, 0, box, u"NID_TEXTBOX_VALIDATING", 0);
        mNotificationHandler->RegisterHandler(&LComboBox::OnTextValidated, 0, box, u"NID_TEXTBOX_VALIDATED", 0);
        mNotificationHandler->RegisterHandler(&LComboBox::PassOn, 0, box, u"NID_TEXTBOX_TEXT_CHANGE", 0);
        mNotificationHandler->RegisterHandler(&LComboBox::OnTextBoxFocusChange, 0, box,
                                              u"NID_HAS_FOCUS_CONDITION_CHANGE", 0);
    }
    // The handlers are registered by now, and the strings are loaded before the initial choice
    // because that index is checked against the item count.
    mListBox->SetDropDownMode(true);
    OpenDropDown(false);
    if (mStringTable)
        mListBox->LoadItemsFromStrings(mStringTable);
    // The initial choice is shown without being reported.
    if (mInitialSelectedIndex >= 0 && mInitialSelectedIndex < mListBox->GetItemCount() &&
        mListBox->SetSelection(mInitialSelectedIndex, -1, true) >= 0)
    {
        // The base's SetText and a direct store bypass SetSelectedIndex, which would send
        // NID_SELECTION_CHANGE.
        LControl::SetText(mListBox->GetItemText(mInitialSelectedIndex));
        mSelectedIndex = mInitialSelectedIndex;
    }
    return S_OK;
}

// Initialize reads the index set here, so this must run before it. Without the parameter the first
// item is chosen; text that is no number also gives 0, and a negative number leaves nothing
// chosen.
HRESULT LComboBox::ApplyCreateParams()
{
    HRESULT result = LDropDownControl::ApplyCreateParams();
    mInitialSelectedIndex = 0;
    StringW text;
    if (mDescriptor && mDescriptor->mCreateParams &&
        mDescriptor->mCreateParams->Lookup(u"INITIAL_SELECTED_INDEX", text))
        mInitialSelectedIndex = _wtoi(text.GetString());
    return result;
}

void LComboBox::PostInitialize()
{
    if (!mListBox)
        return;
    OpenDropDown(false);
    // A list the skin does not size is at least as wide as the combo box and one row high.
    LayoutLimit skinMinimum, skinMaximum, minimum, maximum;
    SkinLimits(mListBox->GetDescriptor(), 0, skinMinimum, skinMaximum);
    if (skinMinimum.absOffset == 0 || skinMaximum.absOffset == 0)
    {
        // The current limits are read first so that the maximum is written back unchanged; only a
        // minimum the skin leaves at 0 is replaced, here by the combo box's width.
        mListBox->GetMinMaxSize(0, minimum, maximum);
        if (skinMinimum.absOffset == 0)
        {
            minimum.named = false;
            minimum.relOffset = 0;
            minimum.absOffset = mRect.width;
        }
        mListBox->SetMinMaxSize(0, minimum, maximum);
    }
    SkinLimits(mListBox->GetDescriptor(), 1, skinMinimum, skinMaximum);
    mListBox->GetMinMaxSize(1, minimum, maximum);
    if ((skinMinimum.absOffset == 0 || skinMaximum.absOffset == 0) && skinMinimum.absOffset == 0)
    {
        minimum.named = false;
        minimum.relOffset = 0;
        minimum.absOffset = mListBox->GetRowHeight();
        mListBox->SetMinMaxSize(1, minimum, maximum);
    }
    if (maximum.absOffset > 0)
        mListBox->SnapHeightToRows();
}

bool LComboBox::IsDropDownOpen() const
{
    return mListBox && mListBox->IsDisplayed(0);
}

// Opening an open list is allowed and places it again, which SetItemCount relies on. Without a
// parent the list is shown where it stands.
HRESULT LComboBox::OpenDropDown(bool open)
{
    if (!mListBox)
        return E_FAIL;
    // Keeps the combo box alive through the call, as handlers of the notifications sent on the way
    // may drop the last other reference.
    RCPtr<LControl> self(this);
    if (!open || !mParent)
    {
        mListBox->SetVisible(open);
        if (!open)
            return S_OK;
    }
    else
        PlaceList();
    // A press that opened the list goes on in the list: dragging onto an item and releasing
    // there chooses it.
    if (mListBox->IsDropDownMode() && (GetConditions() & kLeftPressed))
    {
        // Less the combo box's origin, the press is a point in its own coordinates, which is then
        // mapped into the list's. A press at (130, 45) on a combo box at (100, 40) is mapped from
        // (30, 5).
        PointT<double> press = GetPressPoint();
        PointT<int32_t> at = mListBox->MapPointFromControl(this, {press.x - mRect.x, press.y - mRect.y}).Round();
        mListBox->BeginCapture(1, at.x, at.y);
    }
    // The list takes the focus, not the text box: a text box gaining it closes the drop-down, see
    // OnTextBoxFocusChange.
    mListBox->SetFocus(true);
    return S_OK;
}

void LComboBox::PlaceList()
{
    // Sent before anything is measured, so that items a handler adds now are in the count and
    // height read below.
    Distribute(LNotification::Create(u"NID_DROPDOWN_OPENING", nullptr));
    double top = GetWindowOrigin().y;
    double height = mRect.height;
    RCPtr<IControlWindow> window = GetControlWindow();
    RCPtr<LControl> root = GetRootControl();
    double windowHeight = window ? double(window->GetClientSize().y) : root ? root->GetRect().height : 0;
    // In a window 600 high, a combo box 20 high at 500 has 495 above it and 75 below it.
    double spaceAbove = top - kEdgeMargin;
    double spaceBelow = windowHeight - (top + height) - kEdgeMargin;
    int32_t count = mListBox->GetItemCount();
    double content = double(mListBox->GetRowHeight()) * count;
    LayoutLimit skinMinimum, skinMaximum, minimum, maximum;
    SkinLimits(mListBox->GetDescriptor(), 1, skinMinimum, skinMaximum);
    mListBox->GetMinMaxSize(1, minimum, maximum);
    double maxSkin = skinMaximum.named ? 0 : skinMaximum.absOffset;
    double maxNow = maximum.named ? 0 : maximum.absOffset;
    bool below;
    // A skin maximum that fits on either side decides alone, so the side does not depend on the
    // number of items. Otherwise the content decides: below if it fits there or there is at least
    // as much room as above. With 495 above and 75 below, a content of 200 goes above.
    if (maxSkin > 0 && maxNow != 0 && (maxSkin <= spaceBelow || maxSkin <= spaceAbove))
        below = maxSkin <= spaceBelow;
    else
        below = content <= spaceBelow || spaceAbove <= spaceBelow;
    double available = below ? spaceBelow : spaceAbove;
    maximum.named = false;
    maximum.relOffset = 0;
    // A skin maximum is cut to the room there is. Without one, content that fits needs no limit
    // and gives 0, while content of 900 with room for 495 gives 495.
    maximum.absOffset = maxSkin > 0 ? std::min(available, maxSkin) : content <= available ? 0 : available;
    mListBox->SetMinMaxSize(1, minimum, maximum);
    LayoutPosition position;
    LayoutSize size;
    mListBox->GetPlacement(1, position, size);
    position.reference = kPositionParent;
    position.absOffset = 0;
    // Below, the list's top edge (anchor 0) lies on the combo box's bottom edge (offset 1); above,
    // its bottom edge lies on the combo box's top edge.
    position.anchor = below ? 0.0f : 1.0f;
    position.relOffset = below ? 1.0f : 0.0f;
    size.absOffset = std::min(content, available);
    mListBox->SetPlacement(1, position, size);
    mListBox->SnapHeightToRows();
    // The first item of the shown text ends selected; item 0 when none has it.
    int32_t match = -1;
    // Counting down lets a lower match replace a higher one. Only the list's selection is set:
    // mSelectedIndex stays, so closing without activating an item keeps the old choice.
    for (int32_t i = count - 1; i >= 0; --i)
        if (mListBox->GetItemText(i).Compare(mText, /*caseSensitive*/ false) == 0)
        {
            match = i;
            mListBox->SetSelection(i, -1, true);
            mListBox->EnsureVisible(i);
        }
    if (match < 0 && count > 0)
    {
        mListBox->SetSelection(0, -1, true);
        mListBox->EnsureVisible(0);
    }
    // Shown last, once its place, height and selection are settled.
    mListBox->SetVisible(true);
}

// Returns the index now chosen, or -1.
int32_t LComboBox::SetSelectedIndex(int32_t index)
{
    if (!mListBox)
        return mSelectedIndex = -1;
    if (index < 0)
    {
        // The shown text stays and nothing is reported, so a text that matches no item can remain
        // on display.
        mSelectedIndex = -1;
        mListBox->ClearSelection();
        return -1;
    }
    RCPtr<LControl> self(this);
    int32_t chosen = mListBox->SetSelection(index, index, true);
    // Compared before the store below overwrites the old index.
    bool changed = chosen != mSelectedIndex;
    if (chosen < 0)
        return mSelectedIndex = -1;
    mSelectedIndex = chosen;
    StringW text = mListBox->GetItemText(chosen);
    // Done for an unchanged index too: choosing item 3 again restores its text after an edit,
    // without a notification.
    UpdateText(text, /*autoSize*/ true);
    if (RCPtr<LTextBox> textBox = GetTextBox())
        textBox->SetText(text);
    // Sent after index and text are stored, so that a handler reading them gets the new choice.
    if (changed)
        Distribute(LNotification::Create(u"NID_SELECTION_CHANGE", nullptr));
    return mSelectedIndex;
}

// The text is matched to an item regardless of case, and a match shows the item's own spelling:
// "RED" becomes "Red" if the list has that. With no match the text stays and nothing is chosen.
HRESULT LComboBox::SetText(const StringW& text)
{
    if (RCPtr<LTextBox> textBox = GetTextBox())
    {
        textBox->SetText(text);
        SetSelectedIndex(mListBox ? mListBox->SelectString(text, -1, /*caseSensitive*/ false) : -1);
    }
    if (!UpdateText(text, /*autoSize*/ true))
        return S_FALSE;
    SetSelectedIndex(mListBox ? mListBox->FindString(text, /*caseSensitive*/ false) : -1);
    return S_OK;
}

int32_t LComboBox::SetItemCount(int32_t count)
{
    if (!mListBox)
        return E_FAIL;
    int32_t result = mListBox->SetItemCount(count);
    // Valid indices end at count - 1, so with 4 items left a choice of 4 is dropped.
    if (mSelectedIndex >= count)
        SetSelectedIndex(-1);
    // An open list is placed again because its side and height depend on the number of items.
    if (IsDropDownOpen())
        OpenDropDown(true);
    return result;
}

HRESULT LComboBox::SetItemTexts(const IIterable<StringW>& strings)
{
    return SetItems(MakeStringableArray(strings));
}

HRESULT LComboBox::SetItems(const RCPtr<LTaggableArray>& items)
{
    if (!items)
        return E_INVALIDARG;
    if (!mListBox)
        return E_FAIL;
    mListBox->SetItems(items);
    // Old indices mean nothing in the new items, so the choice is made anew by the array's own
    // text, here with case respected; no match leaves nothing chosen.
    SetSelectedIndex(mListBox->SelectString(ListItemText(items), -1, /*caseSensitive*/ true));
    return S_OK;
}

int32_t LComboBox::AddString(const StringW& text)
{
    return InsertItem(mListBox ? mListBox->GetItemCount() : 0, LListBox::CreateTextItem(text));
}

int32_t LComboBox::InsertItem(int32_t index, const RCPtr<LTaggableObject>& data)
{
    if (!data)
        return E_INVALIDARG;
    if (!mListBox)
        return E_FAIL;
    int32_t inserted = mListBox->InsertItem(index, data);
    if (inserted < 0)
        return inserted;
    // An item put at or before the chosen one moves it down by one: with 2 chosen, inserting at 2
    // makes it 3. It is the same item, so nothing is reported.
    if (index <= mSelectedIndex)
        ++mSelectedIndex;
    // With nothing chosen, an item that arrives with the text already shown becomes the choice,
    // and that is reported.
    if (mSelectedIndex < 0 && ListItemText(data).Compare(mText, /*caseSensitive*/ false) == 0)
        SetSelectedIndex(inserted);
    return inserted;
}

HRESULT LComboBox::SetItemText(int32_t index, const StringW& text)
{
    if (!mListBox || index < 0 || index >= mListBox->GetItemCount())
        return E_INVALIDARG;
    RCPtr<LTaggableObject> item = LListBox::CreateTextItem(text);
    if (!item)
        return E_INVALIDARG;
    HRESULT result = mListBox->SetItem(index, item);
    if (index == mSelectedIndex)
        SetText(text);
    return result;
}

const RCPtr<LTaggableObject>& LComboBox::GetItem(int32_t index) const
{
    // The result is a reference, so the null handed out without a list has to outlive the call.
    static const RCPtr<LTaggableObject> none;
    return mListBox ? mListBox->GetItem(index) : none;
}

HRESULT LComboBox::SetReadOnly(bool readOnly)
{
    RCPtr<LTextBox> textBox = GetTextBox();
    return textBox ? textBox->SetReadOnly(readOnly) : E_FAIL;
}

// Returns 0 for a key used here and 1 for the rest. Closed, Down and Return open the list; open,
// only Escape is used.
int32_t LComboBox::OnKeyDown(const RCPtr<LKeyParam>& key)
{
    if (!IsDropDownOpen())
    {
        if (!IsPlainKey(key, kDownKey) && !IsPlainKey(key, kReturnKey))
            return 1;
        OpenDropDown(true);
        return 0;
    }
    if (!IsPlainKey(key, kEscapeKey))
        return 1;
    OpenDropDown(false);
    return 0;
}

void LComboBox::OnKeyUp(const RCPtr<LKeyParam>& key)
{
    if (IsPlainKey(key, kEscapeKey) && IsDropDownOpen())
    {
        OpenDropDown(false);
        return;
    }
    LDropDownControl::OnKeyUp(key);
}

void LComboBox::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    LDropDownControl::UpdateConditions(record);
    // Only the change from released to pressed records the point, so moving with the button held
    // keeps the place where the press began.
    if (record && (record->current & kLeftPressed) && !(record->previous & kLeftPressed) && mListBox)
        mPressPoint = {record->point.x - mListBox->GetRect().x, record->point.y - mListBox->GetRect().y};
    UpdateLook();
}

void LComboBox::UpdateLook()
{
    uint32_t look = 0;
    if (!IsEnabled(/*withAncestors*/ true))
        look = 6;
    else if (IsDropDownOpen())
        look = mHover ? 5 : 4;
    else
        look = (HasOrContainsFocus() ? 1 : 0) + (mHover ? 2 : 0);
    // A skin with fewer looks keeps the look it has: with four looks, opening asks for 4 and
    // changes nothing.
    if (look < GetLookCount())
        SetLookIndex(look);
}

StringW LComboBox::GetLookName(uint32_t index) const
{
    if (index < std::size(kLookNames))
        return StringW(kLookNames[index]);
    return LControl::GetLookName(index);
}

StringW LComboBox::GetToolTipText() const
{
    // Measuring lays the text out, which changes no state that the caller sees.
    if (const_cast<LComboBox*>(this)->IsTextClipped())
        return mText;
    return LControl::GetToolTipText();
}

// Ties the look to the list itself, so it also follows when the list is hidden or shown other than
// by OpenDropDown.
int32_t LComboBox::OnListVisibilityChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    UpdateLook();
    return 0;
}

int32_t LComboBox::OnItemActivated(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    int32_t caret = mListBox->GetCaretIndex();
    // A caret past the last item clears the choice.
    SetSelectedIndex(caret < mListBox->GetItemCount() ? caret : -1);
    return 1;
}

// Sends the text box's notification again from the combo box, with the same name and parameter, so
// listeners need not know the inner part.
int32_t LComboBox::PassOn(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification, int32_t)
{
    Distribute(LNotification::Create(notification->GetName().GetString(), notification->GetParameter()));
    return 0;
}

int32_t LComboBox::OnTextValidated(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t extra)
{
    if (auto* params = dynamic_cast<LTextValidationParams*>(notification->GetParameter().Get()))
    {
        int32_t found = mListBox->SelectString(params->text, -1, /*caseSensitive*/ false);
        // Matching without case keeps "red" from being added beside "Red". AddString may already
        // choose the new item; SetSelectedIndex then finds the index unchanged and does not report
        // it twice.
        if (found < 0 && mAddsTypedText && !params->text.IsEmpty())
            found = AddString(params->text);
        SetSelectedIndex(found);
    }
    // Passed on last, so listeners hear of the validation when the choice is already made.
    return PassOn(sender, notification, extra);
}

int32_t LComboBox::OnTextBoxFocusChange(const RCPtr<LNotificationDistributor>&,
                                        const RCPtr<LNotification>& notification, int32_t)
{
    auto* record = dynamic_cast<LConditionsParam*>(notification->GetParameter().Get());
    // Only gaining the focus closes the list; other condition changes of a text box that already
    // has it do not.
    if (record && (record->current & kHasFocus) && !(record->previous & kHasFocus))
        OpenDropDown(false);
    return 0;
}
}
