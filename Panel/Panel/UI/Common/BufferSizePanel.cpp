#include "Panel/Panel/UI/Common/BufferSizePanel.h"

#include "Panel/Panel/UI/Common/ScreenParts.h"
#include "ZIZizuzorir/ControlBase/ControlRecords.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/System/DebugStream.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VX
{
namespace
{
const char kClassName[] = "LBufferSizePanel";
const WCHAR kBufferSizeChange[] = u"NID_BUFFER_SIZE_CHANGE";
constexpr int32_t kNoStep = -1;
constexpr double kRepeatInterval = 0.25, kFirstRepeatDelay = 0.3;

// Clears the notify flag for a scope, so that what the scope shows is not reported.
class QuietScope
{
public:
    explicit QuietScope(bool& notify) : mNotify(notify), mSaved(notify) { mNotify = false; }
    ~QuietScope() { mNotify = mSaved; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    bool& mNotify;
    const bool mSaved;
};

void Show(const RCPtr<LControl>& part, bool shown)
{
    if (part)
        part->SetVisible(shown);
}

// The number of choices of a range, counted in 64 bits: a full 32-bit range in steps of 1 has
// one choice more than a 32-bit position can number.
uint64_t CountChoices(uint32_t minimum, uint32_t maximum, bool hasStep, uint32_t step)
{
    if (minimum >= maximum)
        return 1;
    if (hasStep)
        return 1 + (uint64_t{maximum} - minimum + step - 1) / step;
    // A doubling that passes 32 bits has passed the maximum.
    uint64_t count = 1;
    for (uint64_t size = minimum; size < maximum; size *= 2)
        ++count;
    return count;
}
}

LBufferSizePanel::LBufferSizePanel(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name)
{
}

LBufferSizePanel::~LBufferSizePanel() = default;

HRESULT LBufferSizePanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LBufferSizePanel>(this);
    try
    {
        // The parts are looked for in this order; the first one missing ends the search.
        FindRequiredPart(*this, kClassName, "comboBoxBuffer", mComboBox);
        FindRequiredPart(*this, kClassName, "labelValue", mLabelValue);
        FindRequiredPart(*this, kClassName, "labelBufferSize", mLabelBufferSize);
        FindRequiredPart(*this, kClassName, "labelBufferSizePow2", mLabelBufferSizePow2);
        FindRequiredPart(*this, kClassName, "buttonInc", mButtonInc);
        FindRequiredPart(*this, kClassName, "buttonDec", mButtonDec);
        FindRequiredPart(*this, kClassName, "slider", mSlider);
    }
    catch (const std::runtime_error& error)
    {
        DebugOutput::Stream() << error.what() << std::endl;
    }
    for (const RCPtr<LButton>& button : {mButtonInc, mButtonDec})
        if (button)
        {
            button->SetAutoRepeat(true);
            button->SetRepeatTiming(kRepeatInterval, kFirstRepeatDelay);
        }
    if (mSlider)
    {
        // The size is taken from where the thumb is let go, reported once the drag has ended.
        // Not applied again on release: the drag put it there already, and applying reports it twice.
        mSlider->SetApplyValueOnRelease(false);
        mSlider->SetPostValueOnRelease(true);
        mSlider->SetSquareLaw(true);
    }
    if (mComboBox)
        VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LBufferSizePanel::OnSelectionChange, 0, mComboBox,
                                                                 u"NID_SELECTION_CHANGE", 0));
    for (const RCPtr<LButton>& button : {mButtonInc, mButtonDec})
        if (button)
            VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LBufferSizePanel::OnButtonAutoRepeat, 0, button,
                                                                     u"NID_BUTTON_AUTOREPEAT", 0));
    if (mSlider)
        VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LBufferSizePanel::OnSliderValueChange, 0, mSlider,
                                                                 u"NID_VALUE_CHANGE", 0));

    // No size of the device's is known until it gives its range: the drop-down offers none and
    // shows none (the single size 0 of the empty range is no size of a device's).
    mHasStep = false;
    mMinimum = mMaximum = mStep = 0;
    mPosition = 0;
    SetChoiceCount(0);
    return result;
}

void LBufferSizePanel::PostInitialize()
{
    LPanel::PostInitialize();
    ShowPresentation();
}

HRESULT LBufferSizePanel::SetRange(const Variant& range)
{
    const uint32_t shown = ValueAt(mPosition);
    if (range.GetType() != VariantType::List || range.GetSize() <= 4 || range.GetArraySize() != 3)
        return E_INVALIDARG;
    int32_t items[3] = {};
    for (uint32_t i = 0; i < 3; ++i)
    {
        Variant item;
        if (range.GetArrayElement(i, item) != 0)
            return E_INVALIDARG;
        items[i] = item.GetInt32();
    }
    const uint32_t minimum = static_cast<uint32_t>(items[0]), maximum = static_cast<uint32_t>(items[1]);
    const int32_t step = items[2];
    if (step < kNoStep || minimum > maximum)
        return E_INVALIDARG;
    // A range whose sizes cannot grow would never reach its maximum.
    if (minimum < maximum && (step == 0 || (step == kNoStep && minimum == 0)))
        return E_INVALIDARG;

    // A single choice has no step, whatever the device gives.
    const bool hasStep = step != kNoStep && minimum < maximum;
    const uint32_t storedStep = hasStep ? static_cast<uint32_t>(step) : 0;
    // Capping the count would drop the maximum from the choices: such a range is refused.
    if (CountChoices(minimum, maximum, hasStep, storedStep) > UINT32_MAX)
        return E_INVALIDARG;
    if (minimum == mMinimum && maximum == mMaximum && hasStep == mHasStep && storedStep == mStep)
        return S_FALSE;
    mMinimum = minimum;
    mMaximum = maximum;
    mHasStep = hasStep;
    mStep = storedStep;
    SetChoiceCount(GetChoiceCount());
    QuietScope quiet(mNotify);
    SetPosition(PositionOf(shown));
    return S_OK;
}

HRESULT LBufferSizePanel::SetBufferSize(uint32_t size)
{
    const uint32_t position = PositionOf(size);
    if (position == mPosition)
        return S_FALSE;
    QuietScope quiet(mNotify);
    SetPosition(position);
    return S_OK;
}

HRESULT LBufferSizePanel::SetPosition(uint32_t position)
{
    const uint32_t size = ValueAt(position);
    mPosition = PositionOf(size);
    if (mSlider)
        mSlider->SetValue(mSlider->ValueToNormalized(position));
    if (mLabelValue)
        mLabelValue->SetText(StringW::FromUInt(size, 0));
    if (mComboBox && !(mSlider && mSlider->IsThumbDragging()))
        mComboBox->SetSelectedIndex(position > INT32_MAX ? -1 : static_cast<int32_t>(position));
    return S_OK;
}

HRESULT LBufferSizePanel::SetChoiceCount(uint32_t count)
{
    if (mHasStep)
    {
        if (mSlider)
        {
            // Just under one choice: after rounding, a click beside the thumb moves one choice.
            mSlider->SetPageStep(1.0 / count);
            mSlider->SetValueRange(0, count - 1.0, 0);
        }
    }
    else if (mComboBox)
    {
        mComboBox->SetItemCount(static_cast<int32_t>(count));
        for (uint32_t i = 0; i < count; ++i)
            mComboBox->SetItemText(static_cast<int32_t>(i), StringW::FromUInt(ValueAt(i)));
    }
    ShowPresentation();
    return S_OK;
}

uint32_t LBufferSizePanel::GetChoiceCount() const
{
    // SetRange takes only ranges whose count fits.
    return static_cast<uint32_t>(CountChoices(mMinimum, mMaximum, mHasStep, mStep));
}

uint32_t LBufferSizePanel::ValueAt(uint32_t position) const
{
    if (mMinimum >= mMaximum)
        return mMinimum;
    uint64_t size = mMinimum;
    if (mHasStep)
        size += uint64_t{position} * mStep;
    else
        for (uint32_t i = 0; i < position && size < mMaximum; ++i)
            size *= 2;
    return static_cast<uint32_t>(std::min<uint64_t>(size, mMaximum));
}

uint32_t LBufferSizePanel::PositionOf(uint32_t size) const
{
    const uint32_t last = GetChoiceCount() - 1;
    if (size <= mMinimum)
        return 0;
    if (mHasStep)
        return static_cast<uint32_t>(std::min<uint64_t>((uint64_t{size} - mMinimum + mStep - 1) / mStep, last));
    uint32_t position = 0;
    while (position < last && ValueAt(position) < size)
        ++position;
    return position;
}

HRESULT LBufferSizePanel::SendBufferSizeChange(uint32_t size)
{
    RCPtr<LHolder<long>> holder = LHolder<long>::Create();
    holder->Value() = static_cast<long>(size);
    return Distribute(LNotification::Create(kBufferSizeChange, holder));
}

int32_t LBufferSizePanel::OnSelectionChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                            int32_t)
{
    // In the step presentation the drop-down is hidden and follows the slider.
    if (mHasStep || !mComboBox || sender.Get() != static_cast<LNotificationDistributor*>(mComboBox.Get()))
        return 1;
    const int32_t index = mComboBox->GetSelectedIndex();
    if (index < 0)
        return 1;
    SetPosition(static_cast<uint32_t>(index));
    if (mNotify)
        SendBufferSizeChange(ValueAt(static_cast<uint32_t>(index)));
    return 1;
}

int32_t LBufferSizePanel::OnButtonAutoRepeat(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                             int32_t)
{
    if (!mHasStep)
        return 1;
    // The new size reaches the device through the slider's value change.
    if (sender.Get() == static_cast<LNotificationDistributor*>(mButtonInc.Get()))
        SetPosition(mPosition + 1);
    else if (sender.Get() == static_cast<LNotificationDistributor*>(mButtonDec.Get()) && mPosition > 0)
        SetPosition(mPosition - 1);
    return 1;
}

int32_t LBufferSizePanel::OnSliderValueChange(const RCPtr<LNotificationDistributor>& sender,
                                              const RCPtr<LNotification>& notification, int32_t)
{
    // In the doubling presentation the slider is hidden and follows the drop-down.
    auto* value = dynamic_cast<const LValueParam*>(notification->GetParameter().Get());
    if (!mHasStep || !value || !mSlider || sender.Get() != static_cast<LNotificationDistributor*>(mSlider.Get()))
        return 1;
    const uint32_t position = static_cast<uint32_t>(std::max(0.0, std::round(value->mappedValue)));
    {
        // Snapping the thumb to the choice reports the slider's value again: not a new pick.
        QuietScope quiet(mNotify);
        SetPosition(position);
    }
    if (!mSlider->IsThumbDragging() && mNotify)
        SendBufferSizeChange(ValueAt(position));
    return 1;
}

void LBufferSizePanel::ShowPresentation()
{
    Show(mComboBox, !mHasStep);
    Show(mLabelBufferSize, !mHasStep);
    for (const RCPtr<LControl>& part :
         {RCPtr<LControl>(mSlider), RCPtr<LControl>(mButtonInc), RCPtr<LControl>(mButtonDec),
          RCPtr<LControl>(mLabelValue), RCPtr<LControl>(mLabelBufferSizePow2)})
        Show(part, mHasStep);
}
}
