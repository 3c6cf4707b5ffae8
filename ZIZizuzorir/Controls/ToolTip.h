#pragma once
// VX::LToolTip: the small text control shown near the pointer while it rests on a control with a
// tool-tip text. The control base makes one as the owner's child "toolTip" from the skin, gives
// it the text and activates it; the tool tip appears once the pointer has rested half a second,
// 20 pixels below the pointer and inside the window, disappears five seconds later, and has
// itself detached from its owner when it is done. Its timing runs on the window's idle passes.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/MenuTargets.h"

namespace VX
{
class LToolTip : public LControl, public IToolTip
{
public:
    using LControl::LControl;

    // Always true: the tool tip counts as transparent, so the pointer never hits it and the
    // control below keeps the hover.
    bool HitTest(const PointT<int32_t>& point) const override;
    // Shows the waiting tool tip after its delay and hides the shown one after its time.
    void OnIdle() override;
    // Not focusable; the skin's create parameters are not applied. 0.
    HRESULT ApplyCreateParams() override;
    // Hidden until it is shown.
    void PostInitialize() override;

    // Never wider than the window less 8 pixels; starts the show delay, or shows the tool tip at
    // once when another one was hidden less than 50 ms before. 0.
    HRESULT Activate() override;
    // Hides the tool tip and asks the owner to detach it at its next idle step; nothing for a
    // tool tip that is not active. 0.
    HRESULT Deactivate() override;

private:
    enum class State
    {
        Hidden,
        Waiting,
        Shown,
    };

    void Show();
    // 20 pixels below the pointer, moved left or up to stay inside the window, never left of or
    // above its client area.
    void Place();

    State mState = State::Hidden;
    uint32_t mStateStart = 0; // the application tick at which the state began
};
}
