/*
 * Shows a device's sample rates in a drop-down, a row of rate buttons or both, and turns the
 * user's picks into rate-change notifications. SetRateList, SetExternalClock and SetSampleRate
 * bring the device's state in; they share mRates, mSelectedIndex, mCurrentRate and mExternalClock,
 * which decide what the drop-down shows. A pick only goes out through SendSampleRateChange: the
 * click and selection handlers change none of these members themselves. mQuiet keeps the two
 * directions apart, being set while the panel puts a rate into its own drop-down. Initialize must
 * run first, since the setters work on the parts it finds.
 */
#include "Panel/Panel/UI/Common/SampleRatePanel.h"

#include "Panel/Panel/UI/Common/ScreenParts.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"

namespace VX
{
namespace
{
const WCHAR kSampleRateChange[] = u"NID_SAMPLE_RATE_CHANGE";
constexpr uint32_t kErrorIconStyle = 16;

struct RateButton
{
    const char16_t* name;
    double rate;
};
// A button's row here is also its index in mRateButtons; Initialize, ButtonOf and
// OnRateButtonClick rely on that. Rates are compared exactly, without a tolerance.
constexpr RateButton kRateButtons[LSampleRatePanel::kRateButtonCount] = {
    {u"button8000", 8000.0},   {u"button22050", 22050.0}, {u"button44100", 44100.0},   {u"button48000", 48000.0},
    {u"button88200", 88200.0}, {u"button96000", 96000.0}, {u"button176400", 176400.0}, {u"button192000", 192000.0},
};

// A rate as the drop-down shows it: whole hertz.
StringW RateText(double rate)
{
    return StringW::FromDouble(rate, 0);
}
}

LSampleRatePanel::LSampleRatePanel(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name)
{
}

LSampleRatePanel::~LSampleRatePanel() = default;

HRESULT LSampleRatePanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LSampleRatePanel>(this);
    mComboBox = GetPart<LComboBox>(u"comboBoxSampleRate");
    if (mComboBox)
        VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LSampleRatePanel::OnSelectionChange, 0, mComboBox,
                                                                 u"NID_SELECTION_CHANGE", 0));
    // A button the skin lacks leaves a null in its slot, so the array keeps step with kRateButtons
    // and later uses test for null.
    for (uint32_t i = 0; i < kRateButtonCount; ++i)
    {
        mRateButtons[i] = GetPart<LButton>(kRateButtons[i].name);
        if (!mRateButtons[i])
            continue;
        mRateButtons[i]->SetRadio(true);
        VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LSampleRatePanel::OnRateButtonClick, 0,
                                                                 mRateButtons[i], u"NID_LEFT_CLICK", 0));
    }
    return S_OK;
}

HRESULT LSampleRatePanel::SetRateList(const Array<double>& rates, uint32_t index, bool choosable)
{
    const uint32_t count = rates.GetCount();
    if (count == 0 || index >= count)
        return E_INVALIDARG;
    // Refused before anything is stored, unlike SetSampleRate, which stores its rate first.
    if (!mComboBox && !HasRateButtons())
        return E_NOTIMPL;
    // The comparison needs the old mRates, so it comes before the assignment. Going from {44100,
    // 48000} with entry 0 to the same rates with entry 1, listChanged is false and
    // selectionChanged true: the items stay and only the selection is set.
    bool listChanged = count != mRates.GetCount();
    for (uint32_t i = 0; i < count && !listChanged; ++i)
        listChanged = *rates.GetAt(i) != *mRates.GetAt(i);
    mRates = rates;
    const bool selectionChanged = listChanged || index != mSelectedIndex;
    mSelectedIndex = index;
    // With an external clock the current rate comes from SetSampleRate and must not be overwritten
    // by the selected entry. The initial 0.0 counts as no rate yet, so the entry is taken then.
    if (!mExternalClock || mCurrentRate == 0.0)
        mCurrentRate = *mRates.GetAt(index);

    if (mComboBox)
    {
        if (listChanged)
        {
            if (const RCPtr<LListBox>& list = mComboBox->GetListBox())
            {
                // If this step causes a notice, it is not taken for a pick even though mQuiet is
                // clear, because OnSelectionChange ignores a negative index. A changed list also
                // counts as a changed selection, so an entry is selected again below.
                mComboBox->SetSelectedIndex(-1);
                list->RemoveAllItems();
            }
            mComboBox->SetItemCount(static_cast<int32_t>(count));
            for (uint32_t i = 0; i < count; ++i)
                mComboBox->SetItemText(static_cast<int32_t>(i), RateText(*mRates.GetAt(i)));
        }
        if (selectionChanged)
        {
            mQuiet = true;
            mComboBox->SetSelectedIndex(static_cast<int32_t>(index));
            // The text is set after the selection because the two can differ: with an external
            // clock at 48000 and the entry 44100 selected, the drop-down holds the entry of 44100
            // but reads 48000.
            mComboBox->SetText(RateText(mCurrentRate));
            mQuiet = false;
        }
        // Refreshed even when list and selection are the same, since choosable can change alone;
        // the result does not tell of that.
        mComboBox->SetEnabled(choosable);
    }
    if (HasRateButtons())
        UpdateRateButtons(!choosable);
    return selectionChanged ? S_OK : S_FALSE;
}

HRESULT LSampleRatePanel::SetSampleRate(double rate)
{
    mCurrentRate = rate;
    if (!mComboBox && !HasRateButtons())
        return E_NOTIMPL;
    if (mExternalClock && mRates.GetCount() > 0 && mComboBox)
        ShowQuietly(rate);
    else if (!mExternalClock && mComboBox)
        ShowSelectedEntryUnlessRate(rate);
    return S_OK;
}

// Expects mComboBox to be present, which SetSampleRate checks. Take the list {44100, 48000} with
// entry 0 selected and the user's pick on entry 1: a rate of 48000 matches the shown entry and
// leaves it, while 44100 passes both tests and puts entry 0 back.
void LSampleRatePanel::ShowSelectedEntryUnlessRate(double rate)
{
    const uint32_t count = mRates.GetCount();
    if (mSelectedIndex >= count)
        return;
    // A pick the device took shows its rate at once, before the device's list selects it; a
    // pick it did not take (the write failed, and the rate it holds came back) goes.
    const int32_t shown = mComboBox->GetSelectedIndex();
    if (shown >= 0 && static_cast<uint32_t>(shown) < count && *mRates.GetAt(static_cast<uint32_t>(shown)) == rate)
        return;
    if (shown == static_cast<int32_t>(mSelectedIndex))
        return;
    mQuiet = true;
    mComboBox->SetSelectedIndex(static_cast<int32_t>(mSelectedIndex));
    mComboBox->SetText(RateText(*mRates.GetAt(mSelectedIndex)));
    mQuiet = false;
}

void LSampleRatePanel::SetExternalClock(bool external)
{
    // With rate buttons an external clock is handled like an internal one. Without them only the
    // flag changes here, and the drop-down keeps its text until a later SetSampleRate or
    // SetRateList replaces it.
    if (external && !HasRateButtons())
    {
        mExternalClock = true;
        return;
    }
    mExternalClock = false;
    if (mSelectedIndex >= mRates.GetCount())
        return;
    mCurrentRate = *mRates.GetAt(mSelectedIndex);
    if (mComboBox)
        ShowQuietly(mCurrentRate);
}

// All buttons are disabled first, so that those of rates no longer listed stay off. With {44100,
// 48000, 96000} and entry 1 selected, an unlocked call enables all three and a locked one only
// 48000.
void LSampleRatePanel::UpdateRateButtons(bool locked)
{
    for (const RCPtr<LButton>& button : mRateButtons)
        if (button)
            button->SetEnabled(false);
    for (uint32_t i = 0; i < mRates.GetCount(); ++i)
    {
        const double rate = *mRates.GetAt(i);
        const RCPtr<LButton>& button = ButtonOf(rate);
        if (!button)
        {
            ShowRateNotSupported(rate);
            continue;
        }
        const bool selected = i == mSelectedIndex;
        button->SetEnabled(!locked || selected);
        if (!selected)
            continue;
        button->SetChecked(true);
        // The focus, where the panel holds it, goes with the rate that is on.
        if (HasOrContainsFocus())
            button->SetFocus(true);
    }
}

void LSampleRatePanel::ShowRateNotSupported(double rate)
{
    StringW title, first, second;
    // Without a string table the title and both segments stay empty, and the text is just the rate
    // between two spaces.
    if (mStringTable)
    {
        mStringTable->GetString(u"SAMPLE_RATE_NOT_SUPPORTED_TITLE", title);
        mStringTable->GetString(u"SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_1", first);
        mStringTable->GetString(u"SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_2", second);
    }
    const StringW text = first + StringW(u" ") + StringW::FromDouble(rate, -1) + StringW(u" ") + second;
    GetControlEnvironment().MessageBox(text, title, kErrorIconStyle);
}

bool LSampleRatePanel::HasRateButtons() const
{
    for (const RCPtr<LButton>& button : mRateButtons)
        if (button)
            return true;
    return false;
}

// Null covers two cases: a rate outside the table, and a table rate whose button the skin lacks.
// The static empty pointer gives the returned reference something that outlives the call.
const RCPtr<LButton>& LSampleRatePanel::ButtonOf(double rate) const
{
    static const RCPtr<LButton> none;
    for (uint32_t i = 0; i < kRateButtonCount; ++i)
        if (kRateButtons[i].rate == rate)
            return mRateButtons[i];
    return none;
}

void LSampleRatePanel::ShowQuietly(double rate)
{
    mQuiet = true;
    mComboBox->SetText(RateText(rate));
    mQuiet = false;
}

HRESULT LSampleRatePanel::SendSampleRateChange(double rate)
{
    RCPtr<LHolder<double>> holder = LHolder<double>::Create();
    holder->Value() = rate;
    return Distribute(LNotification::Create(kSampleRateChange, holder));
}

int32_t LSampleRatePanel::OnSelectionChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                            int32_t)
{
    // mQuiet can hold back only notices that arrive while the drop-down is being changed, because
    // it is cleared right afterwards.
    if (mQuiet || sender.Get() != static_cast<LNotificationDistributor*>(mComboBox.Get()))
        return 1;
    const int32_t index = mComboBox->GetSelectedIndex();
    if (index >= 0 && static_cast<uint32_t>(index) < mRates.GetCount())
        SendSampleRateChange(*mRates.GetAt(static_cast<uint32_t>(index)));
    return 1;
}

int32_t LSampleRatePanel::OnRateButtonClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                            int32_t)
{
    for (uint32_t i = 0; i < kRateButtonCount; ++i)
        if (mRateButtons[i] && sender.Get() == static_cast<LNotificationDistributor*>(mRateButtons[i].Get()))
        {
            // The rate comes from the table, not from mRates; UpdateRateButtons disables the
            // buttons of unlisted rates.
            SendSampleRateChange(kRateButtons[i].rate);
            break;
        }
    return 1;
}
}
