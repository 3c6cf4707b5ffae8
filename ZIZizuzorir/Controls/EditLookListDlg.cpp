/*
 * Shows a list of look slots as rows and turns the rows back into a list on request. SetLookList
 * fills the rows and remembers each slot's descriptor in mRowLooks; GetLookList compares the names
 * now shown with those descriptors to decide which to keep and which to create. The add and remove
 * buttons go through the same pair: read the rows, change the list, refill. Initialize must have
 * succeeded before any of this, since it binds the list box and buttons.
 */
#include "ZIZizuzorir/Controls/EditLookListDlg.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/SkinTextFormat.h"

namespace VX
{
namespace
{
// The conversions of the title: the skin's name, then the control's name.
const char kTitleConversions[] = "ss";

// The name a row shows for the slot's look.
StringW SlotLookName(const RCPtr<LLookDescriptor>& look)
{
    // A missing descriptor and one without a base look read the same, so both appear as an empty
    // slot.
    return look && look->mBase ? look->mBase->GetName() : StringW(LEditLookListDlg::kNoLook);
}
}

const WCHAR LEditLookListDlg::kNoLook[] = u"< No Look Defined >";

LEditLookListDlg::LEditLookListDlg(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name)
{
}

LEditLookListDlg::~LEditLookListDlg()
{
    mRowLooks.clear();
    mRuntimeControl = nullptr;
    mLookList = nullptr;
    mRemoveButton = nullptr;
    mAddButton = nullptr;
    mNotificationHandler = nullptr;
}

const SkinContract& LEditLookListDlg::Contract()
{
    using Self = LEditLookListDlg;
    // Built once, on the first call. Initialize relies on it to fill the two button members and
    // mLookList, which later methods dereference without a null test.
    static const SkinContract contract{
        "LEditLookListDlg",
        {BoundPart<Self, LButton, &Self::mAddButton>(u"buttonAddLook"),
         BoundPart<Self, LButton, &Self::mRemoveButton>(u"buttonRemoveLook"),
         BoundPart<Self, LMultiColumnListBox, &Self::mLookList>(u"multiColumnListBoxLooksLookNames"),
         CheckedPart<LListBox>(u"multiColumnListBoxLooksLookNames/listboxNoScroll1"),
         CheckedPart<LListBox>(u"multiColumnListBoxLooksLookNames/listboxNoScroll2"),
         CheckedPart<LButton>(u"buttonClose"), CheckedPart<LButton>(u"buttonCancel")},
        {{u"", u"LABEL", kTitleConversions}},
        {},
        {}};
    return contract;
}

HRESULT LEditLookListDlg::Initialize()
{
    // The order matters: mLookList is null until the parts are bound, so its column count is read
    // only after binding succeeds.
    HRESULT result = LDialog::Initialize();
    if (result < 0)
        return result;
    // A list box of another width would refuse every row.
    if (BindSkinParts(*this, Contract()) < 0 || mLookList->GetColumnCount() != 2)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LEditLookListDlg>(this);
    // Both buttons share one handler, which tells them apart by the sender.
    for (const RCPtr<LButton>& button : {mAddButton, mRemoveButton})
        mNotificationHandler->RegisterHandler(&LEditLookListDlg::OnButtonClicked, 0,
                                              RCPtr<LNotificationDistributor>(button.Get()), u"NID_LEFT_CLICK", 0);
    return result;
}

void LEditLookListDlg::SetTitle(const StringW& skinName, const StringW& controlName)
{
    // Stays empty without a string table. The arguments must match kTitleConversions, which the
    // contract also uses for "LABEL": two strings, skin name first.
    StringW format;
    if (mStringTable)
        mStringTable->GetString(u"LABEL", format);
    SetText(FormatSkinText(format, kTitleConversions, {skinName, controlName}));
}

HRESULT LEditLookListDlg::SetLookList(const RCPtr<LookDescriptorList>& looks, const RCPtr<LControl>& runtimeControl)
{
    if (!looks)
        return E_INVALIDARG;
    mRuntimeControl = runtimeControl;
    mLookList->RemoveAllRows();
    StringArrayT registered;
    LLookDescriptorBase::GetNames(registered, /*includeAnonymous*/ false);
    LeaveOutSkinEditorRecords(registered);
    StringArrayT names;
    names.Add(StringW(kNoLook));
    for (uint32_t i = 0; i < registered.GetCount(); ++i)
        names.Add(*registered.GetAt(i));

    const uint32_t count = looks->GetCount();
    mRowLooks.clear();
    // Row r must stay paired with mRowLooks[r], because GetLookList looks the descriptor up by row
    // index.
    for (uint32_t i = 0; i < count; ++i)
        mRowLooks.push_back(*looks->GetAt(i));
    mLookList->SetRowCount(int32_t(count));
    // The index is unsigned, so the test comes before the decrement: three slots run 2, 1, 0, and
    // an empty list runs no pass.
    for (uint32_t i = count; i-- > 0;)
    {
        // Without a run-time control, slot 3 is labelled "Look Index 03:".
        StringW label = mRuntimeControl ? mRuntimeControl->GetLookName(i) : StringW::Format(u"Look Index %02u:", i);
        StringW name = SlotLookName(mRowLooks[i]);
        // The first slot never offers no look: an empty one shows the first registered look,
        // which reading back gives it. Without any registered look it stays empty.
        RCPtr<LTaggableArray> choices = MakeStringableArray(i == 0 ? registered : names);
        if (i == 0 && name == kNoLook && registered.GetCount() > 0)
            name = *registered.GetAt(0);
        // The tag carries the name currently chosen, separately from the choices themselves.
        choices->SetTag(RCPtr<LRefCountedObject>(LWrapperStringable::Create(name).Get()));
        RCPtr<LTaggableArray> row = LTaggableArray::Create(2, 2);
        *row->GetAt(0) = LWrapperStringable::Create(label);
        *row->GetAt(1) = RCPtr<LTaggableObject>(choices.Get());
        mLookList->SetRow(int32_t(i), row);
    }
    if (count > 0)
        mLookList->SetSelection(0, -1, true);
    mRemoveButton->SetEnabled(count > 1);
    return S_OK;
}

HRESULT LEditLookListDlg::GetLookList(RCPtr<LookDescriptorList>& looks) const
{
    const int32_t rows = mLookList->GetRowCount();
    if (!looks)
        looks = LookDescriptorList::Create(0, 0);
    looks->Clear();
    for (int32_t r = 0; r < rows; ++r)
    {
        const StringW name = mLookList->GetItemText(1, r);
        // Items the skin gives the list box's columns are rows without a descriptor until the
        // first SetLookList.
        const RCPtr<LLookDescriptor>& filled = size_t(r) < mRowLooks.size() ? mRowLooks[r] : RCPtr<LLookDescriptor>();
        // Stays null when the author picks kNoLook for a filled slot; the null is still added, so
        // the result has one entry for each row.
        RCPtr<LLookDescriptor> look;
        // The comparison is by name, so picking another look and then the first one again gives
        // back the original descriptor. An empty first slot shown as the first registered look
        // differs from kNoLook and therefore gets a new descriptor.
        if (name == SlotLookName(filled))
            look = filled;
        else if (name != kNoLook)
            look = LLookDescriptor::Create(LLookDescriptorBase::FindByName(name, /*askStorage*/ true));
        looks->Add(look);
    }
    return S_OK;
}

int32_t LEditLookListDlg::OnButtonClicked(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                          int32_t)
{
    const bool add = sender.Get() == mAddButton.Get();
    const int32_t selected = mLookList->GetSelectedRow();
    // Without a selected row there is no slot to copy or remove.
    if (selected < 0 || (!add && sender.Get() != mRemoveButton.Get()))
        return 1;
    RCPtr<LookDescriptorList> looks;
    // Reads the rows rather than mRowLooks, so looks picked before this click survive the refill.
    GetLookList(looks);
    if (add)
    {
        // The duplicate is a slot of its own: a copy, overrides and all, not the same look.
        const RCPtr<LLookDescriptor>& look = *looks->GetAt(uint32_t(selected));
        // The copy goes right below its source: duplicating row 1 of three puts it at index 2 and
        // moves the old row 2 to 3.
        looks->InsertAt(uint32_t(selected) + 1, look ? look->Clone(/*basesOnly*/ false) : RCPtr<LLookDescriptor>());
    }
    else
        looks->RemoveItems(uint32_t(selected), 1);
    // The refill replaces mRowLooks with the changed list, updates the remove button and selects
    // row 0, so the old selection has to be restored afterwards.
    SetLookList(looks, mRuntimeControl);
    // Past the end after removing the last row: the list box refuses it and row 0 stays selected.
    mLookList->SetSelection(selected, -1, true);
    return 1;
}
}
