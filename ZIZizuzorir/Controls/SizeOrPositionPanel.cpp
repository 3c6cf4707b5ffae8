/*
 * Moves one layout record into a set of editor boxes and back out again. Initialize learns from
 * the skin which parts there are, binds them and listens to them; the Set operations then fill the
 * boxes and the Get operations read them. Loading holds mUpdating, which makes OnChildValueChange
 * swallow the changes the boxes raise meanwhile. The reference list is rebuilt on each load, and
 * the index of a fixed text doubles as the record's reference kind, so the order of those texts
 * must not change. Sizes and limits share the same boxes and differ by mMode, set by the last
 * accepted load.
 */
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"

#include <algorithm>
#include <stdexcept>

namespace VX
{
namespace
{
// Shared by the mode test in Initialize and the position contract, so that the part that decides
// the mode is also the part bound.
const WCHAR kPositionReferenceBox[] = u"comboBoxPositionToControl";

// The highest kind of each list, that of the references by name.
constexpr int32_t kNamedPosition = kPositionSibling;
// Has to equal the number of fixed texts SetSize lists for a child control (PARENT, CLIENT, SELF),
// or names and fixed kinds would be confused on reading back.
constexpr int32_t kNamedSize = kSizeSibling;
// A limit lists SELF at index 0, so index 1 and above is a name.
constexpr int32_t kNamedLimit = 1;

// A negative decimalPlaces leaves the box with the places it already has.
void SetUpDownRange(LNumericUpDown& box, double minimum, double maximum, double increment, int32_t decimalPlaces)
{
    VX_THROW_IF_FAILED(box.SetValueRange(minimum, maximum, 0));
    box.SetIncrement(increment);
    if (decimalPlaces >= 0)
        box.SetDecimalPlaces(decimalPlaces);
}
}

LSizeOrPositionPanel::LSizeOrPositionPanel(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LSizeOrPositionPanel::~LSizeOrPositionPanel()
{
    // The handler was made with this panel as its target, so it is let go before the members
    // holding the watched parts are destroyed.
    mNotificationHandler = nullptr;
}

RCPtr<LControl> LSizeOrPositionPanel::CreatePositionPanel(const RCPtr<LControl>& parent,
                                                          const RCPtr<LControlDescriptor>& descriptor)
{
    // The kind asked for is not recorded here: Initialize finds it again from the skin's parts.
    return CreateBound<LSizeOrPositionPanel>(parent, descriptor);
}

RCPtr<LControl> LSizeOrPositionPanel::CreateSizePanel(const RCPtr<LControl>& parent,
                                                      const RCPtr<LControlDescriptor>& descriptor)
{
    return CreateBound<LSizeOrPositionPanel>(parent, descriptor);
}

const SkinContract& LSizeOrPositionPanel::PositionContract()
{
    using P = LSizeOrPositionPanel;
    // Built once, on the first call. A bound part names the member that receives it; the panel
    // between is checked without being kept, and the two offset boxes are reached by a path
    // through it.
    static const SkinContract contract{
        "LSizeOrPositionPanel (position)",
        {
            BoundPart<P, LComboBox, &P::mReferenceBox>(kPositionReferenceBox),
            BoundPart<P, LButton, &P::mDocked>(u"buttonIsDocked"),
            BoundPart<P, LNumericUpDown, &P::mAnchor>(u"numericUpDownAnchor"),
            CheckedPart<LPanel>(u"relativeAbsolutePanel"),
            BoundPart<P, LNumericUpDown, &P::mAbsolute>(u"relativeAbsolutePanel/numericUpDownAbsSize"),
            BoundPart<P, LNumericUpDown, &P::mRelative>(u"relativeAbsolutePanel/numericUpDownRelativeSize"),
        },
        {},
        {},
        {},
    };
    return contract;
}

const SkinContract& LSizeOrPositionPanel::SizeContract()
{
    using P = LSizeOrPositionPanel;
    // Leaves mDocked and mAnchor unbound, which is why the position operations must refuse to run
    // in the other modes.
    static const SkinContract contract{
        "LSizeOrPositionPanel (size)",
        {
            BoundPart<P, LComboBox, &P::mReferenceBox>(u"comboBoxSizeToControl"),
            CheckedPart<LPanel>(u"relativeAbsolutePanel"),
            BoundPart<P, LNumericUpDown, &P::mAbsolute>(u"relativeAbsolutePanel/numericUpDownAbsSize"),
            BoundPart<P, LNumericUpDown, &P::mRelative>(u"relativeAbsolutePanel/numericUpDownRelativeSize"),
        },
        {},
        {},
        {},
    };
    return contract;
}

HRESULT LSizeOrPositionPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LSizeOrPositionPanel>(this);
    // Comes before the binding because the mode picks the contract. A skin without the position
    // box starts in size mode; SetMinMaxSize may turn it to limits later.
    mMode = GetChildControl(StringW(kPositionReferenceBox)) ? kPositionMode : kSizeMode;
    if (BindSkinParts(*this, mMode == kPositionMode ? PositionContract() : SizeContract()) < 0)
        return E_FAIL;
    try
    {
        // One handler serves all the parts, since the host is told that something changed and not
        // what.
        auto watch = [this](const RCPtr<LControl>& part, const WCHAR* notification) {
            VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LSizeOrPositionPanel::OnChildValueChange, 0, part,
                                                                     notification, 0));
        };
        if (mMode == kPositionMode)
        {
            // A box gets its range before it is watched, so that a change the new range makes to
            // its value is not reported.
            SetUpDownRange(*mAnchor, kMinAnchor, kMaxAnchor, kFractionIncrement, kFractionDecimalPlaces);
            watch(mDocked, u"NID_VALUE_CHANGE");
            watch(mAnchor, u"NID_VALUE_CHANGE");
        }
        SetUpDownRange(*mAbsolute, kMinAbsolute, kMaxAbsolute, kAbsoluteIncrement, -1);
        SetUpDownRange(*mRelative, kMinRelative, kMaxRelative, kFractionIncrement, kFractionDecimalPlaces);
        watch(mAbsolute, u"NID_VALUE_CHANGE");
        watch(mRelative, u"NID_VALUE_CHANGE");
        watch(mReferenceBox, u"NID_SELECTION_CHANGE");
    }
    catch (const std::exception&) // the framework's failed results are no runtime errors
    {
        return E_FAIL;
    }
    return S_OK;
}

void LSizeOrPositionPanel::ShowOffsets(float relative, double absolute)
{
    // Going through LoadedValue keeps the exact number beside the rounded display: a relative
    // offset of 0.33333 shows four places, yet reads back as 0.33333 if the user leaves the box
    // alone.
    mAbsoluteValue.Show(*mAbsolute, absolute);
    mRelativeValue.Show(*mRelative, relative);
}

void LSizeOrPositionPanel::FillReferences(std::initializer_list<const WCHAR*> fixed, const StringArrayT& names)
{
    // Nothing chosen first: an item renamed while chosen would choose by its new text.
    mReferenceBox->SetSelectedIndex(-1);
    // SelectName stops its search here. PARENT and CLIENT with three siblings make five items, the
    // names at indexes 2 to 4.
    mFixedReferences = int32_t(fixed.size());
    mReferenceBox->SetItemCount(mFixedReferences + int32_t(names.GetCount()));
    int32_t index = 0;
    for (const WCHAR* text : fixed)
        mReferenceBox->SetItemText(index++, StringW(text));
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        mReferenceBox->SetItemText(index++, *names.GetAt(i));
}

void LSizeOrPositionPanel::SelectName(const StringW& name)
{
    if (name.IsEmpty())
    {
        mReferenceBox->SetSelectedIndex(0);
        return;
    }
    const RCPtr<LListBox>& list = mReferenceBox->GetListBox();
    int32_t count = list ? list->GetItemCount() : 0;
    int32_t found = -1;
    // Searching downwards makes the last of equal names win, and stopping at the fixed texts keeps
    // a sibling called CLIENT apart from the fixed CLIENT. With two fixed texts and the siblings
    // A, CLIENT, A, the name A selects 4 and CLIENT selects 3, not 1.
    for (int32_t i = count - 1; i >= mFixedReferences && found < 0; --i)
        if (list->GetItemText(i) == name)
            found = i;
    mReferenceBox->SetSelectedIndex(found >= 0 ? found : mReferenceBox->AddString(name));
}

int32_t LSizeOrPositionPanel::SelectedReference(int32_t named, StringW& name) const
{
    int32_t index = mReferenceBox->GetSelectedIndex();
    // For a fixed reference the name is emptied, so that an old name in the caller's record does
    // not outlive the change.
    if (index >= named && mReferenceBox->GetListBox())
        name = mReferenceBox->GetListBox()->GetItemText(index);
    else
        name = StringW();
    return index;
}

HRESULT LSizeOrPositionPanel::SetPosition(const LayoutPosition* position, const StringArrayT& siblings, bool topLevel)
{
    if (!position)
        return E_INVALIDARG;
    if (mMode != kPositionMode)
        return E_FAIL;
    // Taken after the refusals and held until the return, so it covers each box filled below.
    const UpdatingScope updating(mUpdating);
    ShowOffsets(position->relOffset, position->absOffset);
    if (topLevel)
    {
        // The siblings are ignored for a top-level control: the list has fixed texts alone, and
        // the record's kind is used directly as the index.
        FillReferences({u"SCREEN", u"ACTIVE_WINDOW", u"MOUSE_POSITION"}, StringArrayT());
        mReferenceBox->SetSelectedIndex(position->reference);
        mDocked->SetChecked(false);
        mDocked->SetEnabled(false);
    }
    else
    {
        FillReferences({u"PARENT", u"CLIENT"}, siblings);
        // A fixed kind is its own index. A sibling's kind says no more than that a name counts, so
        // its place has to be searched for.
        if (position->reference < kNamedPosition)
            mReferenceBox->SetSelectedIndex(position->reference);
        else
            SelectName(position->referenceName);
        mDocked->SetChecked(position->docked);
        mDocked->SetEnabled(true);
    }
    mAnchorValue.Show(*mAnchor, position->anchor);
    return S_OK;
}

HRESULT LSizeOrPositionPanel::SetSize(const LayoutSize* size, const StringArrayT& siblings, bool topLevel)
{
    if (!size)
        return E_INVALIDARG;
    if (mMode == kPositionMode)
        return E_FAIL;
    // Set once the load is accepted, so a panel last used for a limit answers GetSize again and
    // refuses GetMinMaxSize.
    mMode = kSizeMode;
    const UpdatingScope updating(mUpdating);
    ShowOffsets(size->relOffset, size->absOffset);
    if (topLevel)
    {
        FillReferences({u"SCREEN", u"ACTIVE_WINDOW", u"SELF"}, StringArrayT());
        mReferenceBox->SetSelectedIndex(size->reference);
    }
    else
    {
        FillReferences({u"PARENT", u"CLIENT", u"SELF"}, siblings);
        if (size->reference < kNamedSize)
            mReferenceBox->SetSelectedIndex(size->reference);
        else
            SelectName(size->referenceName);
    }
    return S_OK;
}

HRESULT LSizeOrPositionPanel::SetMinMaxSize(const LayoutLimit* limit, const StringArrayT&)
{
    if (!limit)
        return E_INVALIDARG;
    if (mMode == kPositionMode)
        return E_FAIL;
    mMode = kLimitMode;
    const UpdatingScope updating(mUpdating);
    ShowOffsets(limit->relOffset, limit->absOffset);
    // "Children" is the one name the list holds.
    StringArrayT children;
    // Passed as a name and not as a fixed text, so that it lands at index 1 and reads back as a
    // named reference.
    children.AddString(StringW(kChildrenReference));
    FillReferences({u"SELF"}, children);
    if (limit->named)
        SelectName(limit->referenceName);
    else
        mReferenceBox->SetSelectedIndex(0);
    return S_OK;
}

HRESULT LSizeOrPositionPanel::GetPosition(LayoutPosition* position) const
{
    if (!position)
        return E_INVALIDARG;
    if (mMode != kPositionMode)
        return E_FAIL;
    position->anchor = float(mAnchorValue.Read(*mAnchor));
    int32_t index = SelectedReference(kNamedPosition, position->referenceName);
    // All names share one kind: with two fixed texts, index 5 is the fourth sibling, stored as
    // kNamedPosition with its text in referenceName.
    position->reference = std::min(index, kNamedPosition);
    position->relOffset = float(mRelativeValue.Read(*mRelative));
    position->absOffset = mAbsoluteValue.Read(*mAbsolute);
    position->docked = mDocked->IsOn();
    return S_OK;
}

HRESULT LSizeOrPositionPanel::GetSize(LayoutSize* size) const
{
    if (!size)
        return E_INVALIDARG;
    // Not being in position mode is not enough here: a limit uses the same boxes, but its list has
    // other indexes.
    if (mMode != kSizeMode)
        return E_FAIL;
    int32_t index = SelectedReference(kNamedSize, size->referenceName);
    size->reference = std::min(index, kNamedSize);
    size->relOffset = float(mRelativeValue.Read(*mRelative));
    size->absOffset = mAbsoluteValue.Read(*mAbsolute);
    return S_OK;
}

HRESULT LSizeOrPositionPanel::GetMinMaxSize(LayoutLimit* limit) const
{
    if (!limit)
        return E_INVALIDARG;
    if (mMode != kLimitMode)
        return E_FAIL;
    limit->named = SelectedReference(kNamedLimit, limit->referenceName) >= kNamedLimit;
    limit->relOffset = float(mRelativeValue.Read(*mRelative));
    limit->absOffset = mAbsoluteValue.Read(*mAbsolute);
    return S_OK;
}

int32_t LSizeOrPositionPanel::OnChildValueChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                                 int32_t)
{
    // Carries no value; the host reads the whole record back with the Get operation of the mode.
    if (!mUpdating)
        Distribute(LNotification::Create(u"NID_VALUE_CHANGE", nullptr));
    return 1;
}
}
