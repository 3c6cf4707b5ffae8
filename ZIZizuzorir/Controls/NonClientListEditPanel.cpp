/*
 * Edits a list of docked parts through skin controls. Initialize binds the controls and registers
 * the handlers, so it must succeed before anything else is called. SetNonClientList loads a list
 * into the controls; a user's change runs a handler that builds another list with FindOrCreate and
 * hands it to LoadAndReport, which loads it and sends "NID_VALUE_CHANGE", upon which the host can
 * fetch it with GetNonClientList. The list in mList is not changed in place but replaced. While
 * mUpdating is set, the handlers for names, docked parts and docking inputs ignore notifications,
 * so filling the controls does not count as an edit.
 */
#include "ZIZizuzorir/Controls/NonClientListEditPanel.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/PartEditPanel.h"
#include "ZIZizuzorir/Controls/RenameCommand.h"
#include "ZIZizuzorir/Controls/SkinTextFormat.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace VX
{
namespace
{
const WCHAR kListValueChange[] = u"NID_VALUE_CHANGE";
const WCHAR kListSelectionChange[] = u"NID_SELECTION_CHANGE";
constexpr int32_t kListHorizontal = 0;
constexpr int32_t kListVertical = 1;
// The count label's format takes one signed number.
const char kCountConversions[] = "d";

void Animate(LControl& row, bool expand, int32_t axis)
{
    if (expand)
        row.StartExpandAnimation(axis);
    else
        row.StartCollapseAnimation(axis);
}

// Copies the pointers, not the docked parts, so the copy shares its parts with the list. A caller
// may replace, add or remove entries but must not write to a part. The cast is needed because the
// list hands out const parts while FindOrCreate is given an array of non-const ones.
RCPtrArray<LDockedPart> CopyDockedParts(const LNonClientList& list)
{
    RCPtrArray<LDockedPart> parts;
    const ConstRCPtrArray<LDockedPart>& held = list.GetDockedParts();
    for (uint32_t i = 0; i < held.GetCount(); ++i)
        parts.Add(RCPtr<LDockedPart>(const_cast<LDockedPart*>(held.GetAt(i)->Get())));
    return parts;
}

// A null list counts as 0, so callers treat no list and an empty list alike.
int32_t DockedPartCount(const RCPtr<LNonClientList>& list)
{
    return list ? int32_t(list->GetDockedParts().GetCount()) : 0;
}

// Where the docked part sits in the list; of several places, the one nearest to `near`.
int32_t NearestIndexOf(const LNonClientList& list, const LDockedPart& docked, int32_t near)
{
    // The same docked part can occur several times. With places 1 and 4 and a `near` of 3, the
    // distances are 2 and 1 and the result is 4; on a tie the lower index stays.
    const ConstRCPtrArray<LDockedPart>& held = list.GetDockedParts();
    int32_t nearest = -1;
    for (int32_t i = 0; i < int32_t(held.GetCount()); ++i)
        if (held.GetAt(uint32_t(i))->Get() == &docked && (nearest < 0 || std::abs(i - near) < std::abs(nearest - near)))
            nearest = i;
    // A part that is not in the list gives back `near` itself.
    return nearest < 0 ? near : nearest;
}

}

// FillNames puts this text at index 0 of the name box, and the other methods test for index 0, not
// for the text.
const WCHAR LNonClientListEditPanel::kNoListText[] = u"<No NonClientList defined>";

LNonClientListEditPanel::LNonClientListEditPanel(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LNonClientListEditPanel::~LNonClientListEditPanel() = default;

// The table that BindSkinParts works from, built at the first call and shared by all panels. It
// ties skin paths to members, names the label format with the conversions it takes, and lists the
// parts that are animated with their axis. A part that gets a new animation in this code belongs
// in the last group with the same axis.
const SkinContract& LNonClientListEditPanel::Contract()
{
    using Self = LNonClientListEditPanel;
    static const SkinContract contract{
        "LNonClientListEditPanel",
        {
            BoundPart<Self, LPanel, &Self::mHeaderPanel>(u"panelHeader"),
            BoundPart<Self, LPanel, &Self::mNameRow>(u"panelNameCollapseButton"),
            BoundPart<Self, LButton, &Self::mOverrideButton>(u"panelHeader/buttonOverrideNonClientList"),
            BoundPart<Self, LComboBox, &Self::mNameBox>(u"panelNameCollapseButton/comboTextBoxName"),
            BoundPart<Self, LButton, &Self::mExpandButton>(u"panelNameCollapseButton/buttonExpandCollapse"),
            BoundPart<Self, LPanel, &Self::mDockedPartRow>(u"panelDockedPartSelection"),
            BoundPart<Self, LPanel, &Self::mListEditor>(u"panelEditNonClientList"),
            BoundPart<Self, LButton, &Self::mAddButton>(u"panelDockedPartSelection/buttonAddDockedPart"),
            BoundPart<Self, LComboBox, &Self::mDockedPartBox>(u"panelDockedPartSelection/comboBoxShowDockedPart"),
            BoundPart<Self, LLabel, &Self::mCountLabel>(u"panelDockedPartSelection/labelNumberDockedParts"),
            BoundPart<Self, LButton, &Self::mRemoveButton>(u"panelDockedPartSelection/buttonRemoveDockedPart"),
            BoundPart<Self, LPanel, &Self::mDockingPanel>(u"panelEditNonClientList/panelDocking"),
            BoundPart<Self, LPartEditPanel, &Self::mPartEditor>(u"panelEditNonClientList/panelPart"),
            BoundPart<Self, LButton, &Self::mBottomEdge>(u"panelEditNonClientList/panelDocking/buttonEnabledBottom"),
            BoundPart<Self, LButton, &Self::mFixedHeight>(u"panelEditNonClientList/panelDocking/buttonEnabledHeight"),
            BoundPart<Self, LButton, &Self::mLeftEdge>(u"panelEditNonClientList/panelDocking/buttonEnabledLeft"),
            BoundPart<Self, LButton, &Self::mRightEdge>(u"panelEditNonClientList/panelDocking/buttonEnabledRight"),
            BoundPart<Self, LButton, &Self::mTopEdge>(u"panelEditNonClientList/panelDocking/buttonEnabledTop"),
            BoundPart<Self, LButton, &Self::mFixedWidth>(u"panelEditNonClientList/panelDocking/buttonEnabledWidth"),
            BoundPart<Self, LNumericUpDown, &Self::mBottomOffset>(
                u"panelEditNonClientList/panelDocking/numericUpDownDockingBottom"),
            BoundPart<Self, LNumericUpDown, &Self::mHeight>(
                u"panelEditNonClientList/panelDocking/numericUpDownDockingHeight"),
            BoundPart<Self, LNumericUpDown, &Self::mLeftOffset>(
                u"panelEditNonClientList/panelDocking/numericUpDownDockingLeft"),
            BoundPart<Self, LNumericUpDown, &Self::mRightOffset>(
                u"panelEditNonClientList/panelDocking/numericUpDownDockingRight"),
            BoundPart<Self, LNumericUpDown, &Self::mTopOffset>(
                u"panelEditNonClientList/panelDocking/numericUpDownDockingTop"),
            BoundPart<Self, LNumericUpDown, &Self::mWidth>(
                u"panelEditNonClientList/panelDocking/numericUpDownDockingWidth"),
            BoundPart<Self, LControl, &Self::mTopCaption>(u"panelEditNonClientList/panelDocking/labelTopOffset"),
            BoundPart<Self, LControl, &Self::mLeftCaption>(u"panelEditNonClientList/panelDocking/labelLeftOffset"),
            BoundPart<Self, LControl, &Self::mBottomCaption>(u"panelEditNonClientList/panelDocking/labelBottomOffset"),
            BoundPart<Self, LControl, &Self::mRightCaption>(u"panelEditNonClientList/panelDocking/labelRightOffset"),
        },
        {
            {u"panelDockedPartSelection/labelNumberDockedParts", u"LABEL", kCountConversions},
        },
        {},
        {
            {u"panelHeader/buttonOverrideNonClientList", kListHorizontal},
            {u"panelNameCollapseButton", kListVertical},
            {u"panelDockedPartSelection", kListVertical},
            {u"panelEditNonClientList/panelDocking", kListVertical},
        },
    };
    return contract;
}

HRESULT LNonClientListEditPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    try
    {
        mNotificationHandler = new LNotificationHandler<LNonClientListEditPanel>(this);
        // Fills the part members that the lines below dereference, so a failure has to end the
        // method here.
        if (BindSkinParts(*this, Contract()) < 0)
            return E_FAIL;
        mExpandButton->SetToggle(true);
        // Offsets may be negative, as a part can be docked beyond an edge; width and height start
        // at 1.
        for (LNumericUpDown* offset : {mTopOffset.Get(), mLeftOffset.Get(), mBottomOffset.Get(), mRightOffset.Get()})
            offset->SetValueRange(-kMaxOffset, kMaxOffset, 0);
        for (LNumericUpDown* extent : {mWidth.Get(), mHeight.Get()})
            extent->SetValueRange(1, kMaxOffset, 0);

        using Self = LNonClientListEditPanel;
        // Both buttons share a handler, which updates the visible rows and looks at the sender to
        // see whether the override was switched.
        mNotificationHandler->RegisterHandler(&Self::OnOverrideOrExpandChanged, 0, mOverrideButton, kListValueChange,
                                              0);
        mNotificationHandler->RegisterHandler(&Self::OnOverrideOrExpandChanged, 0, mExpandButton, kListValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnNameSelected, 0, mNameBox, kListSelectionChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnDockedPartSelected, 0, mDockedPartBox, kListSelectionChange, 0);
        // The edge buttons, the numeric inputs and the part editor all lead to OnDockingChanged,
        // which reads every input again whichever one changed.
        for (const RCPtr<LButton>& button : {mBottomEdge, mFixedHeight, mLeftEdge, mRightEdge, mTopEdge, mFixedWidth})
            mNotificationHandler->RegisterHandler(&Self::OnDockingChanged, 0, button, kListValueChange, 0);
        for (const RCPtr<LNumericUpDown>& input :
             {mTopOffset, mLeftOffset, mBottomOffset, mRightOffset, mWidth, mHeight})
            mNotificationHandler->RegisterHandler(&Self::OnDockingChanged, 0, input, kListValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnDockingChanged, 0, mPartEditor, kListValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnAddClicked, 0, mAddButton, u"NID_LEFT_CLICK", 0);
        mNotificationHandler->RegisterHandler(&Self::OnRemoveClicked, 0, mRemoveButton, u"NID_LEFT_CLICK", 0);

        mNameBox->SetContextMenu(MakeRenameMenu(u"Rename NonClientList..."));
        mNameBox->SetMenuReceiver(RCPtr<LNotificationReceiver>(this));
        // Pairs with DropInternalReference in ReleaseInternalReferences. The flag is set before
        // the last step that can fail, so the reference is still given back if that registration
        // fails.
        AddInternalReference();
        mIsMenuReceiver = true;
        // Registered without a sender, unlike the handlers above, so OnRenameNonClientList checks
        // for itself what it received.
        if (mNotificationHandler->RegisterGlobalHandler(&Self::OnRenameNonClientList, 0, kRenameCommand) < 0)
            return E_FAIL;
    }
    catch (const ExceptionBase&)
    {
        // Callers expect an HRESULT, so exceptions of the library's base type end here as a
        // failure.
        return E_FAIL;
    }
    return S_OK;
}

HRESULT LNonClientListEditPanel::ReleaseInternalReferences()
{
    if (mIsMenuReceiver)
    {
        // Cleared before the reference is dropped, so that a repeated call cannot drop it twice.
        mIsMenuReceiver = false;
        mNameBox->SetMenuReceiver(nullptr);
        DropInternalReference();
    }
    mList = nullptr;
    return LPanel::ReleaseInternalReferences();
}

// Fills every control from the list without reporting a change. Without override mode the override
// button is checked and collapsed out of sight, so IsOverrideOn() is true and the rest of the code
// needs no separate case for it.
HRESULT LNonClientListEditPanel::SetNonClientList(const RCPtr<LNonClientList>& list, bool overrideMode, bool overrideOn)
{
    // The previous value is restored at the end, so a caller that is itself updating stays
    // protected after this call.
    const bool updating = mUpdating;
    mUpdating = true;
    mOverrideMode = overrideMode;
    if (overrideMode)
        mOverrideButton->SetChecked(false);
    else
    {
        mOverrideButton->SetChecked(true);
        mOverrideButton->StartCollapseAnimation(kListHorizontal);
    }
    // Has to come before a name is selected, because it replaces the items of the box.
    FillNames();
    const int32_t count = DockedPartCount(list);
    if (count == 0)
    {
        mNameBox->SetSelectedIndex(0);
        mDockedPartBox->SetSelectedIndex(-1);
        mExpandButton->SetChecked(false);
        mExpandButton->SetVisible(false);
        if (overrideMode && list)
            mOverrideButton->SetChecked(true);
        // In override mode an empty list differs from none: a given list without parts means
        // "override with nothing" and becomes the shared empty list with the button on, while null
        // leaves the override off.
        mList = overrideMode && list ? LNonClientList::GetEmpty() : nullptr;
    }
    else
    {
        if (overrideMode)
            mOverrideButton->SetChecked(overrideOn);
        mExpandButton->SetVisible(true);
        mList = list;
        SelectRegistryName(*mNameBox, list->GetName());
        StringW format;
        if (RCPtr<LStringTable> strings = mCountLabel->GetStringTable())
            strings->GetString(u"LABEL", format);
        mCountLabel->SetText(FormatSkinText(format, kCountConversions, {count}));
        // Fewer items clear a selection beyond them: it is taken before.
        const int32_t selected = mDockedPartBox->GetSelectedIndex();
        // A former selection of 3 in a list that now has three parts ends at index 2 through the
        // clamp below, and -1 becomes 0.
        mDockedPartBox->SetItemCount(count);
        // The last docked part cannot be removed here; RemoveDockedPart keeps the same limit for
        // direct calls.
        mRemoveButton->SetEnabled(count > 1);
        if (const RCPtr<LListBox>& items = mDockedPartBox->GetListBox())
            for (int32_t i = 0; i < count && i < items->GetItemCount(); ++i)
                items->SetItem(i, LListBox::CreateTextItem(StringW::Format(u"Docked Part %d", i + 1)));
        // The selection stays where it was, its text that of the new item; without the docked
        // part it was on, it goes to the new last one.
        mDockedPartBox->SetSelectedIndex(std::clamp(selected, 0, count - 1));
    }
    // The null sender asks for the layout only; with the override button as sender it would go on
    // to choose a list.
    OnOverrideOrExpandChanged(nullptr, nullptr, 0);
    mUpdating = updating;
    // The selection notifications above were ignored, so the docked part's inputs are loaded by
    // this one direct call. During an outer update it is left out.
    if (mList && !mUpdating)
        OnDockedPartSelected(nullptr, nullptr, 0);
    return S_OK;
}

HRESULT LNonClientListEditPanel::GetNonClientList(RCPtr<LNonClientList>& list) const
{
    // With the override off the host gets null even if a list is still loaded, and the result is
    // S_OK all the same.
    list = mOverrideMode && !IsOverrideOn() ? nullptr : mList;
    return S_OK;
}

HRESULT LNonClientListEditPanel::AddDockedPart()
{
    if (DockedPartCount(mList) == 0)
        return S_OK;
    RCPtrArray<LDockedPart> parts = CopyDockedParts(*mList);
    // The new entry is the last docked part again, which gives the user something to edit; without
    // a part to repeat, the method does nothing.
    parts.Add(*parts.GetAt(parts.GetCount() - 1));
    LoadAndReport(LNonClientList::FindOrCreate(parts));
    return S_OK;
}

HRESULT LNonClientListEditPanel::RemoveDockedPart()
{
    const int32_t count = DockedPartCount(mList);
    const int32_t selected = mDockedPartBox->GetSelectedIndex();
    // Covers a missing list as well, whose count is 0. Nothing is reported then, and the result is
    // still S_OK.
    if (count <= 1 || selected < 0 || selected >= count)
        return S_OK;
    RCPtrArray<LDockedPart> parts = CopyDockedParts(*mList);
    RCPtr<LDockedPart> removed;
    parts.RemoveItem(uint32_t(selected), removed);
    // Loading clamps the selection: after index 2 of three parts is removed, index 1 is selected.
    LoadAndReport(LNonClientList::FindOrCreate(parts));
    return S_OK;
}

bool LNonClientListEditPanel::IsOverrideOn() const
{
    return IsButtonChecked(*mOverrideButton);
}

// Index 0 stands for no list, and the registered names follow it. Lists without a name are left
// out, since a choice is later looked up by its text.
void LNonClientListEditPanel::FillNames()
{
    StringArrayT names;
    names.Add(kNoListText);
    StringArrayT registered;
    LNonClientList::GetNames(registered, /*includeAnonymous*/ false);
    LeaveOutSkinEditorRecords(registered);
    names.Append(registered);
    mNameBox->SetItemTexts(names);
}

void LNonClientListEditPanel::LoadAndReport(const RCPtr<LNonClientList>& list)
{
    // The override state is read as an argument, before SetNonClientList resets the button.
    // Loading comes before reporting, so a host that asks during the report gets the new list.
    SetNonClientList(list, mOverrideMode, IsOverrideOn());
    // The host keeps what it reads on a report; an edit it never heard of would be lost.
    ReportChange();
}

void LNonClientListEditPanel::ReportChange()
{
    Distribute(LNotification::Create(kListValueChange, nullptr));
}

int32_t LNonClientListEditPanel::OnOverrideOrExpandChanged(const RCPtr<LNotificationDistributor>& sender,
                                                           const RCPtr<LNotification>&, int32_t)
{
    // The docked-part row, the docking panel and the part editor need both buttons on; the name
    // row below depends on the override alone.
    const bool showList = IsOverrideOn() && IsButtonChecked(*mExpandButton);
    Animate(*mDockedPartRow, showList, kListVertical);
    Animate(*mDockingPanel, showList, kListVertical);
    mPartEditor->SetHidden(!showList);
    Animate(*mNameRow, IsOverrideOn(), kListVertical);
    // Reached for the override button only; the second test keeps a null sender out.
    if (sender.Get() == mOverrideButton.Get() && sender)
    {
        // Selecting index 0 lets the box's own notification run OnNameSelected. If the box is
        // there already or a list is loaded, the handler is called directly, so that switching the
        // override still produces a list and a report.
        if (!mList && mNameBox->GetSelectedIndex() != 0)
            mNameBox->SetSelectedIndex(0);
        else
            OnNameSelected(sender, nullptr, 0);
    }
    return 1;
}

int32_t LNonClientListEditPanel::OnNameSelected(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                                int32_t)
{
    // SetNonClientList changes the name box while it loads; without this test it would call itself
    // again through LoadAndReport.
    if (mUpdating)
        return 1;
    // Stays null for index 0 unless the override is on, where the same choice means the empty
    // list.
    RCPtr<LNonClientList> list;
    if (mNameBox->GetSelectedIndex() != 0)
        list = LNonClientList::FindByName(mNameBox->GetText(), /*askStorage*/ true);
    else if (mOverrideMode && IsOverrideOn())
        list = LNonClientList::GetEmpty();
    LoadAndReport(list);
    return 1;
}

int32_t LNonClientListEditPanel::OnDockedPartSelected(const RCPtr<LNotificationDistributor>& sender,
                                                      const RCPtr<LNotification>&, int32_t)
{
    const int32_t count = DockedPartCount(mList);
    if (mUpdating || count == 0)
        return 1;
    // The box may still hold an index past the end of the list; it is cut to the last part, and -1
    // means there is nothing to show.
    const int32_t index = std::min(mDockedPartBox->GetSelectedIndex(), count - 1);
    if (index < 0)
        return 1;
    // Keeps OnDockingChanged from taking the half-filled inputs for an edit. It can simply be
    // cleared at the end, as the test above has ruled out an outer update.
    mUpdating = true;
    const ConstRCPtr<LDockedPart>& docked = *mList->GetDockedParts().GetAt(uint32_t(index));
    const RCPtr<LVisualPartDescriptor>& part = docked->GetDescriptor();
    RCPtr<LVisualPartDescriptor> shown;
    // The editor is asked for its part only once it has been given one, which mPartShown records.
    if (mPartShown)
        mPartEditor->GetVisualPart(shown);
    // The part panel keeps its inputs while it shows that part already.
    if (part.Get() != shown.Get() || !mPartShown)
    {
        mPartEditor->SetVisualPart(part);
        mPartShown = true;
    }
    OnOverrideOrExpandChanged(sender, nullptr, 0);

    const LDockedPart::Offsets& offsets = docked->GetOffsets();
    mTopEdge->SetChecked((offsets.mFlags & LDockedPart::DockTop) != 0);
    mLeftEdge->SetChecked((offsets.mFlags & LDockedPart::DockLeft) != 0);
    mBottomEdge->SetChecked((offsets.mFlags & LDockedPart::DockBottom) != 0);
    mRightEdge->SetChecked((offsets.mFlags & LDockedPart::DockRight) != 0);
    mFixedWidth->SetChecked(offsets.mHasWidth);
    mFixedHeight->SetChecked(offsets.mHasHeight);
    // An offset and its caption are visible only while their edge is docked.
    for (auto [edge, offset, caption] : {std::tuple{mTopEdge.Get(), mTopOffset.Get(), mTopCaption.Get()},
                                         std::tuple{mLeftEdge.Get(), mLeftOffset.Get(), mLeftCaption.Get()},
                                         std::tuple{mBottomEdge.Get(), mBottomOffset.Get(), mBottomCaption.Get()},
                                         std::tuple{mRightEdge.Get(), mRightOffset.Get(), mRightCaption.Get()}})
    {
        offset->SetVisible(IsButtonChecked(*edge));
        caption->SetVisible(IsButtonChecked(*edge));
    }
    mWidth->SetVisible(offsets.mHasWidth);
    mHeight->SetVisible(offsets.mHasHeight);
    // These objects stand between the list's numbers and the inputs; OnDockingChanged reads the
    // values back through the same ones, so each must stay paired with its input.
    mLoadedTop.Show(*mTopOffset, offsets.mTop);
    mLoadedLeft.Show(*mLeftOffset, offsets.mLeft);
    mLoadedBottom.Show(*mBottomOffset, offsets.mBottom);
    mLoadedRight.Show(*mRightOffset, offsets.mRight);
    // Without a fixed width or height the input is loaded with the part's own size: a part 16 wide
    // shows 16, which is then the starting value when the user fixes the width.
    const PointT<int32_t> partSize = part ? part->GetSize() : PointT<int32_t>();
    mLoadedWidth.Show(*mWidth, offsets.mHasWidth ? offsets.mWidth : partSize.x);
    mLoadedHeight.Show(*mHeight, offsets.mHasHeight ? offsets.mHeight : partSize.y);
    mUpdating = false;
    return 1;
}

int32_t LNonClientListEditPanel::OnDockingChanged(const RCPtr<LNotificationDistributor>& sender,
                                                  const RCPtr<LNotification>&, int32_t)
{
    const int32_t index = mDockedPartBox->GetSelectedIndex();
    if (mUpdating || index < 0 || index >= DockedPartCount(mList))
        return 1;
    const LDockedPart& shown = **mList->GetDockedParts().GetAt(uint32_t(index));
    // The part panel rebuilds its part from its inputs: only its own report is an edit of it.
    RCPtr<LVisualPartDescriptor> part = shown.GetDescriptor();
    // For other senders the docked part keeps the descriptor it had, so moving an edge does not
    // swap the part for a rebuilt one.
    if (sender.Get() == mPartEditor.Get())
        mPartEditor->GetVisualPart(part);
    const auto valueOf = [](const LoadedValue& loaded, const LNumericUpDown& input) {
        // Inputs work in floating point and offsets in whole numbers; halves round away from zero,
        // so 4.5 becomes 5 and -2.5 becomes -3.
        return int32_t(std::lround(loaded.Read(input)));
    };
    constexpr int32_t kEdges =
        LDockedPart::DockLeft | LDockedPart::DockTop | LDockedPart::DockRight | LDockedPart::DockBottom;
    LDockedPart::Offsets offsets;
    // Only the four edge bits come from the buttons; other flags of the docked part are carried
    // over, because the panel has no control for them.
    offsets.mFlags = (shown.GetOffsets().mFlags & ~kEdges) | (IsButtonChecked(*mLeftEdge) ? LDockedPart::DockLeft : 0) |
                     (IsButtonChecked(*mTopEdge) ? LDockedPart::DockTop : 0) |
                     (IsButtonChecked(*mRightEdge) ? LDockedPart::DockRight : 0) |
                     (IsButtonChecked(*mBottomEdge) ? LDockedPart::DockBottom : 0);
    offsets.mLeft = valueOf(mLoadedLeft, *mLeftOffset);
    offsets.mTop = valueOf(mLoadedTop, *mTopOffset);
    offsets.mRight = valueOf(mLoadedRight, *mRightOffset);
    offsets.mBottom = valueOf(mLoadedBottom, *mBottomOffset);
    offsets.mHasWidth = IsButtonChecked(*mFixedWidth);
    offsets.mWidth = valueOf(mLoadedWidth, *mWidth);
    offsets.mHasHeight = IsButtonChecked(*mFixedHeight);
    offsets.mHeight = valueOf(mLoadedHeight, *mHeight);

    RCPtrArray<LDockedPart> parts = CopyDockedParts(*mList);
    // Only the entry at the selected index is replaced; the other parts go into the new list as
    // they were.
    const RCPtr<LDockedPart> edited = LDockedPart::FindOrCreate(part, offsets);
    *parts.GetAt(uint32_t(index)) = edited;
    RCPtr<LNonClientList> list = LNonClientList::FindOrCreate(parts);
    // Getting the same list back means that the inputs describe what is loaded already, so there
    // is nothing to load or report.
    if (list.Get() == mList.Get())
        return 1;
    // The list keeps its docked parts sorted, so the edited one may sit elsewhere now; the
    // selection follows it, or the panel would show, and the next step edit, another one.
    mUpdating = true;
    // If the edited part moves from index 0 to index 2, the box goes to 2 here, and
    // SetNonClientList then keeps that selection when it loads the list.
    mDockedPartBox->SetSelectedIndex(NearestIndexOf(*list, *edited, index));
    mUpdating = false;
    LoadAndReport(list);
    return 1;
}

int32_t LNonClientListEditPanel::OnAddClicked(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                              int32_t)
{
    AddDockedPart();
    return 1;
}

int32_t LNonClientListEditPanel::OnRemoveClicked(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                                 int32_t)
{
    RemoveDockedPart();
    return 1;
}

int32_t LNonClientListEditPanel::OnRenameNonClientList(const RCPtr<LNotificationDistributor>&,
                                                       const RCPtr<LNotification>& notification, int32_t)
{
    // Returns 0 for a notification that is no rename command, and 1 once the command was taken,
    // even if the rename did not go through.
    if (!IsRenameCommand(notification))
        return 0;
    // A refused name leaves the list under its old name, which stays selected.
    StringW shown;
    if (!RenameRegistryEntry<LNonClientList>(u"NonClientList", mNameBox->GetText(), shown))
        return 1;
    // The box is refilled and the name to show selected without OnNameSelected running, so a
    // rename neither reloads the list nor reports a value change.
    mUpdating = true;
    FillNames();
    SelectRegistryName(*mNameBox, shown);
    mUpdating = false;
    return 1;
}
}
