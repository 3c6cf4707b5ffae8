#pragma once
// VX::LDialog: the root control of a modal dialog window, a scroll view with standard buttons
// that close it with a result code (the message-box results: "buttonOK" and "buttonClose" 1,
// "buttonCancel" 2, "buttonAbort" 3, "buttonRetry" 4, "buttonIgnore" 5, "buttonYes" 6,
// "buttonNo" 7; part names compared exactly). Closing distributes "NID_DIALOG_CLOSING" with a
// VX::LCancelArgs that a receiver may set to keep the dialog open, then ends the modal loop of
// the dialog's root window and distributes "NID_DIALOG_CLOSED". The root window's close
// request on a dialog counts as Cancel.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/ScrollView.h"

namespace VX
{
// The parameter of "NID_DIALOG_CLOSING": a receiver sets mCancel to keep the dialog open.
class LCancelArgs : public virtual LRefCountedObject
{
public:
    bool mCancel = false;
};

class LDialog : public LHandlingControl<LDialog, LScrollView>
{
public:
    LDialog(const RCPtr<LControl>& parent, const StringW& name);
    ~LDialog() override;

    // Binds the standard buttons present; the scroll view's result.
    HRESULT Initialize() override;

    // Runs the dialog modally in a root window of its own: the result code of the Close that
    // ended the loop.
    virtual int32_t DoModal();
    // Called at the end of a successful Close.
    virtual void OnDialogClosed() {}

    // Closes the dialog with `result` unless a receiver of "NID_DIALOG_CLOSING" cancels: the
    // modal loop of its root window ends with the result. True when closed.
    using LControl::Close;
    virtual bool Close(int32_t result);
    // The code of the last Close, cancelled or not.
    int32_t GetResult() const { return mResult; }

private:
    int32_t OnStandardButtonClick(const RCPtr<LNotificationDistributor>& sender,
                                  const RCPtr<LNotification>& notification, int32_t extra);

    int32_t mResult = 0;
};
}
