#pragma once
// VX::LBufferSizePanel ("ControlPanel.Panel.BufferSize"): where the user picks the device's
// buffer size in sample frames. The driver-properties panel gives it the device's range of
// choices and the device's current size; a pick of the user is distributed at once as
// "NID_BUFFER_SIZE_CHANGE" (LHolder<long>: the size). Sizes the device sends are shown without
// being reported back.
//
// The choices run in ascending size from the minimum up to the maximum, in one of two
// presentations:
// - step: minimum, minimum + step, ... chosen with the slider "slider" (square-root scale, one
//   position per choice) or the repeating buttons "buttonInc" and "buttonDec"; "labelValue"
//   shows the size and "labelBufferSizePow2" is shown beside it;
// - doubling: minimum, 2 × minimum, 4 × minimum, ... chosen in the drop-down "comboBoxBuffer",
//   with "labelBufferSize" beside it.
// All seven parts are required; a missing one is logged and skipped.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"

namespace VX
{
class LButton;
class LComboBox;
class LLabel;
class LSlider;
class Variant;

class LBufferSizePanel : public LHandlingControl<LBufferSizePanel, LPanel>
{
public:
    LBufferSizePanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LBufferSizePanel() override;

    // Finds the parts, sets up the buttons' repeat and the slider, and starts in the doubling
    // presentation with nothing in the drop-down, until the device gives its range. The panel
    // base's result. A failed registration raises "Failed Result".
    HRESULT Initialize() override;
    // Shows the parts of the current presentation. 0.
    void PostInitialize() override;

    // The device's choices, a list [minimum, maximum, step] (step -1: doubling). 0 changed, 1
    // unchanged, E_INVALIDARG for anything else and for a range that never reaches its maximum
    // (a step of 0, doubling from 0); the size shown stays, or moves to the next larger choice.
    virtual HRESULT SetRange(const Variant& range);
    // The device's current size, shown as the first choice at least that large, without a
    // report: 0 moved, 1 already there.
    virtual HRESULT SetBufferSize(uint32_t size);
    // Moves the slider, the label and the drop-down to the choice (a position past the last
    // one ends at the last). 0.
    virtual HRESULT SetPosition(uint32_t position);
    // Chooses the presentation of the range and fills the drop-down with `count` choices (none
    // for 0). 0.
    virtual HRESULT SetChoiceCount(uint32_t count);
    // The size of the choice at the position (the maximum past the last one).
    uint32_t ValueAt(uint32_t position) const;
    // The first choice at least that large; the last choice when none is.
    uint32_t PositionOf(uint32_t size) const;
    // The number of choices of the current range.
    uint32_t GetChoiceCount() const;
    // Reports a choice as "NID_BUFFER_SIZE_CHANGE": the distribution's result.
    HRESULT SendBufferSizeChange(uint32_t size);

    uint32_t GetPosition() const { return mPosition; }
    bool IsStepPresentation() const { return mHasStep; }

private:
    int32_t OnSelectionChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);
    int32_t OnButtonAutoRepeat(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
    int32_t OnSliderValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                                int32_t extra);
    // Shows one presentation's parts and hides the other's.
    void ShowPresentation();

    RCPtr<LComboBox> mComboBox;
    RCPtr<LLabel> mLabelValue;
    RCPtr<LLabel> mLabelBufferSize;
    RCPtr<LLabel> mLabelBufferSizePow2;
    RCPtr<LButton> mButtonInc;
    RCPtr<LButton> mButtonDec;
    RCPtr<LSlider> mSlider;
    uint32_t mMinimum = 0;
    uint32_t mMaximum = 0;
    uint32_t mStep = 0;
    bool mHasStep = false;
    uint32_t mPosition = 0;
    bool mNotify = true;
};
}
