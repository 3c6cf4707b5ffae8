#pragma once
// The status bar: one line of status text in its label "label1". The application sets the
// text at once (the window repaints immediately, so the text shows during long work) or posts
// it into the bar's own notification queue, which the bar drains on every idle pass; of texts
// posted between two passes only the newest is shown. Its default text is the label's string
// table entry "LABEL". It never takes the focus.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Notification/NotificationQueue.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LLabel;

class LStatusBar : public LHandlingControl<LStatusBar, LControl>, public LNotificationQueue
{
public:
    // Closing a status bar closes the control; ReleaseInternalReferences closes its queue.
    using LControl::Close;

    LStatusBar(const RCPtr<LControl>& parent, const StringW& name);
    // Releases the default text, the label and the handler table, then the queue, then the
    // control.
    ~LStatusBar() override;

    // Drains the queue: the newest posted text goes to the label.
    void OnIdle() override;
    // The queue, its handler and idle ticks; the label and the default text.
    HRESULT Initialize() override;
    // The base's, and never focusable.
    HRESULT ApplyCreateParams() override;
    // Keeps the height the bar has after creation.
    void PostInitialize() override;
    // Closes the queue (pending texts are dropped), then the control's links.
    HRESULT ReleaseInternalReferences() override;

    // The text at once: texts still posted are applied first, so that none overwrites it
    // later; then the window, if any, is repainted at once. 0.
    virtual HRESULT SetStatusText(const StringW& text);
    // The text at the next idle pass: the queue's result. Any thread may post.
    virtual HRESULT PostStatusText(const StringW& text);
    virtual void GetDefaultText(StringW& text);

    const RCPtr<LLabel>& GetLabel() const { return mLabel; }
    double GetDefaultHeight() const { return mDefaultHeight; }

protected:
    RCPtr<LLabel> mLabel;
    double mDefaultHeight = 0;
    StringW mDefaultText;

private:
    int32_t OnSetStatusText(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
};
}
