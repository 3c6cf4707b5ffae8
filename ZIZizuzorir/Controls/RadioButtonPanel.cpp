/*
 * Turns the button children of a panel into a radio group and reports the selection by index.
 * Initialize collects the buttons in mButtons and subscribes OnButtonValueChange to each one's
 * value change. That handler looks for the button that is on and distributes its place in
 * mButtons.
 */
#include "ZIZizuzorir/Controls/RadioButtonPanel.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"

namespace VX
{
HRESULT LRadioButtonPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    mNotificationHandler = new LNotificationHandler<LRadioButtonPanel>(this);
    if (!mNotificationHandler)
        return result;
    ChildControlList& children = GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        RCPtr<LButton> button(dynamic_cast<LButton*>(children.GetAt(i, kTabOrder).Get()));
        if (!button)
            continue;
        button->SetRadio(true);
        button->SetToggle(true);
        // Places count buttons alone: with a label first and two buttons after it, the second
        // button has place 1.
        mButtons.Add(button);
        mNotificationHandler->RegisterHandler(&LRadioButtonPanel::OnButtonValueChange, 0, button, u"NID_VALUE_CHANGE",
                                              0);
    }
    // Checking the first button may notify OnButtonValueChange at once; the flag makes it return
    // before it reports.
    mSuppressSelectionChange = true;
    if (mButtons.GetCount())
        (*mButtons.GetAt(0))->SetChecked(true);
    mSuppressSelectionChange = false;
    return S_OK;
}

int32_t LRadioButtonPanel::OnButtonValueChange(const RCPtr<LNotificationDistributor>& sender,
                                               const RCPtr<LNotification>&, int32_t)
{
    // A button going off is ignored, so the change of the one that went on does the reporting.
    auto* button = dynamic_cast<LControl*>(sender.Get());
    if (mSuppressSelectionChange || !button || button->GetValue() < 0.5)
        return 0;
    for (uint32_t i = 0; i < mButtons.GetCount(); ++i)
    {
        if ((*mButtons.GetAt(i))->GetValue() < 0.5)
            continue;
        RCPtr<LHolder<uint32_t>> index = LHolder<uint32_t>::Create();
        index->Value() = i;
        Distribute(LNotification::Create(u"NID_SELECTION_CHANGE", index));
        break;
    }
    return 0;
}
}
