#pragma once
// VX::LSampleRatePanel ("ControlPanel.Panel.SampleRate"): where the user picks the device's
// sample rate. The driver-properties panel gives it the device's rates with the selected entry,
// the device's current rate and whether the clock source is external; the panel knows nothing
// else of the device. It offers the rates in the drop-down "comboBoxSampleRate", in a row of
// radio buttons "button8000" .. "button192000" (one per rate it knows), or both; every part is
// optional. A pick of the user is distributed at once as "NID_SAMPLE_RATE_CHANGE"
// (LHolder<double>: the rate in Hz); the panel's own changes of its drop-down are not.
//
// While the clock is external (and the skin has no rate buttons) the drop-down shows the
// device's current rate, else the selected entry of the list.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

namespace VX
{
class LButton;
class LComboBox;

class LSampleRatePanel : public LHandlingControl<LSampleRatePanel, LPanel>
{
public:
    // The rate buttons, one for each of the rates 8000, 22050, 44100, 48000, 88200, 96000,
    // 176400 and 192000 Hz.
    static constexpr uint32_t kRateButtonCount = 8;

    LSampleRatePanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LSampleRatePanel() override;

    // Finds the parts and listens to the drop-down's choices and the rate buttons' clicks. The
    // panel base's failure; else 0. A failed registration raises "Failed Result".
    HRESULT Initialize() override;

    // The device's rates (Hz, in its order), the entry it has selected and whether the user may
    // choose: 0 when the list or the selection changed, 1 when neither did; E_INVALIDARG for an
    // empty list or an index past it (nothing changes); E_NOTIMPL without drop-down and buttons.
    virtual HRESULT SetRateList(const Array<double>& rates, uint32_t index, bool choosable);
    // The device's current rate, shown by the drop-down while the clock is external; with the
    // internal clock the drop-down shows an entry of that rate, else the selected entry. 0, or
    // E_NOTIMPL without drop-down and buttons (the rate is kept all the same).
    virtual HRESULT SetSampleRate(double rate);
    // Whether the selected clock source is external; an internal one shows the selected entry.
    virtual void SetExternalClock(bool external);
    double GetSampleRate() const { return mCurrentRate; }
    // Enables the buttons of the listed rates (all of them unless locked; locked, only the
    // selected one) and turns the selected one's on; a listed rate without a button is reported
    // with ShowRateNotSupported.
    virtual void UpdateRateButtons(bool locked);
    // The error box that the driver offers a rate this panel has no button for.
    virtual void ShowRateNotSupported(double rate);
    bool HasRateButtons() const;

    const Array<double>& GetRateList() const { return mRates; }
    uint32_t GetSelectedIndex() const { return mSelectedIndex; }
    bool IsExternalClock() const { return mExternalClock; }

private:
    // The button of exactly that rate; null for a rate without one.
    const RCPtr<LButton>& ButtonOf(double rate) const;
    // The rate's text in the drop-down, not reported as a pick.
    void ShowQuietly(double rate);
    // With the internal clock: the drop-down goes back to the selected entry unless it shows an
    // entry of the device's rate; not reported as a pick.
    void ShowSelectedEntryUnlessRate(double rate);
    // Distributes "NID_SAMPLE_RATE_CHANGE" at once: the distribution's result.
    HRESULT SendSampleRateChange(double rate);
    int32_t OnSelectionChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);
    int32_t OnRateButtonClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);

    RCPtr<LComboBox> mComboBox;
    RCPtr<LButton> mRateButtons[kRateButtonCount];
    Array<double> mRates;
    uint32_t mSelectedIndex = 0;
    double mCurrentRate = 0.0;
    bool mExternalClock = true;
    bool mQuiet = false;
};
}
