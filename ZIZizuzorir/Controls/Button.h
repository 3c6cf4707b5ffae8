#pragma once
// The push button, and the part most composite controls are made of (scroll bar arrows and
// thumbs, a dialog's standard buttons, tab buttons, check boxes in list rows). Its value shows
// as off (below 0.5) or on; a click may toggle it or, for a radio button, turn it on and its
// radio siblings off. Held down it can repeat "NID_BUTTON_AUTOREPEAT"; Enter or
// "NID_SIMULATE_CLICK" click it without the mouse, showing the pressed look for a moment
// first. It draws one of 14 looks chosen from its value and its conditions. Timing runs on
// the window's idle passes, measured with the application clock.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"

namespace VX
{
class LButton : public LHandlingControl<LButton, LControl>
{
public:
    // The looks, in the order of a button's look list.
    enum Look : uint32_t
    {
        kOff,
        kOffHover,
        kOffPressed,
        kOffFocused,
        kOffFocusedHover,
        kOffFocusedPressed,
        kOffDisabled,
        kOn,
        kOnHover,
        kOnPressed,
        kOnFocused,
        kOnFocusedHover,
        kOnFocusedPressed,
        kOnDisabled,
        kLookCount
    };

    LButton(const RCPtr<LControl>& parent, const StringW& name);
    ~LButton() override;

    // A radio button turned on turns off the radio buttons among its siblings; then the look.
    void UpdateValueDisplay() override;
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    StringW GetLookName(uint32_t index) const override;
    HRESULT SetEnabled(bool enabled) override;
    // A toggle button flips its value, a radio button turns on; others change nothing.
    void LeftClickAction(const RCPtr<LMouseButtonParam>& param) override;
    // A display-only button is never under the pointer.
    bool ContainsPoint(const PointT<int32_t>& point) const override;
    // Enter without modifiers clicks the button: 0; any other key 1.
    int32_t OnKeyDown(const RCPtr<LKeyParam>& key) override;
    void OnIdle() override;
    // The handler of "NID_SIMULATE_CLICK" and the create parameters "AUTO_VALUE_SET" and
    // "IS_RADIO".
    HRESULT Initialize() override;
    // The whole text when it does not fit, else the tool-tip text.
    StringW GetToolTipText() const override;

    virtual HRESULT SetToggle(bool toggle);
    virtual HRESULT SetRadio(bool radio);
    // Value 1 or 0: whether the button is on now.
    virtual bool SetChecked(bool checked);
    // Shows the look of the value and conditions. 0.
    virtual HRESULT UpdateLook();
    // A click without the mouse: the pressed look now, the click after the press time. One
    // still running is completed first.
    virtual void SimulateClick();

    bool IsToggle() const { return mAutoValueSet; }
    bool IsRadio() const { return mIsRadio; }
    bool IsOn() const { return GetValue() >= 0.5; }
    // What owners set directly: repeat while held; only show on or off; show pressed while
    // captured even with the pointer outside.
    void SetAutoRepeat(bool autoRepeat) { mAutoRepeat = autoRepeat; }
    bool IsAutoRepeat() const { return mAutoRepeat; }
    // Seconds between repeats, and before the first one.
    void SetRepeatTiming(double interval, double firstDelay)
    {
        mRepeatInterval = interval;
        mRepeatDelay = firstDelay;
    }
    void SetDisplayOnly(bool displayOnly) { mDisplayOnly = displayOnly; }
    void SetPressedWhileCaptured(bool pressed) { mPressedWhileCaptured = pressed; }

protected:
    bool mAutoValueSet = false;
    bool mIsRadio = false;
    bool mAutoRepeat = false;
    bool mDisplayOnly = false;
    bool mRepeating = false;
    bool mPressedWhileCaptured = false;
    double mRepeatInterval = 0.1;
    double mRepeatDelay = 0.3;
    double mLastRepeatTime = 0;
    double mRepeatCountdown = 0;
    double mSimulatedPressTime = 0.15;
    double mSimulatedClickStart = 0;
    bool mSimulatingClick = false;
    // The idle request held while a repeat or a simulated click runs.
    bool mIdleRequested = false;

private:
    int32_t OnSimulateClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    void Repeat();
    // A left click at (0, 0) as the mouse makes one.
    void DeliverLeftClick();
    // Holds one idle request exactly while a repeat or a simulated click needs the ticks.
    void UpdateIdleRequest();
};
}
