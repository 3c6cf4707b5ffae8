/*
 * Runs a modal window and ends it with a result code. Initialize connects whichever standard
 * buttons the skin has to one click handler, which looks up the sender's name in a table and
 * passes that row's code to Close. Close first lets listeners refuse, and only then ends the loop
 * that DoModal is waiting in.
 */
#include "ZIZizuzorir/Controls/Dialog.h"

#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

namespace VX
{
namespace
{
struct StandardButton
{
    const WCHAR* partName;
    int32_t result;
    // Takes the focus before closing: a holder that refuses to let go keeps the dialog open.
    bool takesFocus;
};
constexpr StandardButton kStandardButtons[] = {
    {u"buttonOK", 1, true},     {u"buttonClose", 1, true},   {u"buttonCancel", 2, false}, {u"buttonAbort", 3, false},
    {u"buttonRetry", 4, false}, {u"buttonIgnore", 5, false}, {u"buttonYes", 6, false},    {u"buttonNo", 7, false},
};
}

LDialog::LDialog(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LDialog::~LDialog()
{
    mNotificationHandler = nullptr;
}

HRESULT LDialog::Initialize()
{
    HRESULT result = LScrollView::Initialize();
    mNotificationHandler = new LNotificationHandler<LDialog>(this);
    // Buttons the skin lacks are skipped, so a dialog may have just some of them.
    for (auto button = std::rbegin(kStandardButtons); button != std::rend(kStandardButtons); ++button)
        if (RCPtr<LControl> control = GetChildControl(StringW(button->partName)))
            mNotificationHandler->RegisterHandler(&LDialog::OnStandardButtonClick, 0, control, u"NID_LEFT_CLICK", 0);
    return result;
}

int32_t LDialog::DoModal()
{
    return GetControlEnvironment().RunModal(RCPtr<LControl>(this), true);
}

bool LDialog::Close(int32_t result)
{
    RCPtr<LControl> self(this); // a receiver may drop the last other handle
    // Stored before the closing notification goes out, so a receiver can already read it through
    // GetResult.
    mResult = result;
    RCPtr<LCancelArgs> closing(new LCancelArgs);
    // Distributed synchronously on the same args object, whose mCancel is read right after.
    Distribute(LNotification::Create(u"NID_DIALOG_CLOSING", closing));
    if (closing->mCancel)
        return false;
    // Without a native window the loop cannot end; the dialog counts as closed all the same.
    if (RCPtr<IControlWindow> window = GetControlWindow())
        window->EndModal(result);
    Distribute(LNotification::Create(u"NID_DIALOG_CLOSED", nullptr));
    OnDialogClosed();
    return true;
}

int32_t LDialog::OnStandardButtonClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                       int32_t)
{
    auto* control = dynamic_cast<LControl*>(sender.Get());
    if (!control)
        return 1;
    for (const StandardButton& button : kStandardButtons)
    {
        if (!(control->GetName() == button.partName))
            continue;
        // For buttonCancel the test short-circuits: the focus is not moved and Close(2) runs
        // directly.
        if (!button.takesFocus || control->SetFocus(true) >= 0)
            Close(button.result);
        return 1;
    }
    return 1;
}
}
