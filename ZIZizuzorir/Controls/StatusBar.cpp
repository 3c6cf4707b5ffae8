/*
 * Brings status text to a label by two routes. PostStatusText wraps the text in a notification and
 * queues it; OnIdle drains the queue, which calls OnSetStatusText. SetStatusText drains the same
 * queue first, then writes the label and repaints. Initialize connects the handler, the queue and
 * the idle ticks that the posted route depends on.
 */
#include "ZIZizuzorir/Controls/StatusBar.h"

#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"

namespace VX
{
namespace
{
const WCHAR kSetStatusText[] = u"NID_SET_STATUS_TEXT";
// A queue then keeps only the newest pending notification of the id.
constexpr int32_t kLatestOnly = 1;
}

LStatusBar::LStatusBar(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LStatusBar::~LStatusBar() = default;

void LStatusBar::OnIdle()
{
    ProcessNotifications(false);
}

HRESULT LStatusBar::Initialize()
{
    HRESULT result = LControl::Initialize();
    RCPtr<LNotificationDistributor> self(static_cast<LNotificationDistributor*>(this));
    mNotificationHandler = new LNotificationHandler<LStatusBar>(this);
    mNotificationHandler->RegisterHandler(&LStatusBar::OnSetStatusText, 0, self, kSetStatusText, kLatestOnly);
    // The queue holds the bar, its own distributor, as an internal reference, which
    // ReleaseInternalReferences drops.
    SetDistributor(self);
    EnableIdleNotification();
    mLabel = GetPart<LLabel>(u"label1");
    // The default text stays empty when the label or its string table is absent.
    mDefaultText = StringW();
    if (mLabel && mLabel->GetStringTable())
        mLabel->GetStringTable()->GetString(u"LABEL", mDefaultText);
    return result;
}

HRESULT LStatusBar::ApplyCreateParams()
{
    HRESULT result = LControl::ApplyCreateParams();
    SetNotFocusable(true);
    return result;
}

void LStatusBar::PostInitialize()
{
    LControl::PostInitialize();
    mDefaultHeight = mRect.height;
}

HRESULT LStatusBar::ReleaseInternalReferences()
{
    // The queue's Close has to be named in full, because the class's using-declaration makes a
    // plain Close the control's.
    LNotificationQueue::Close();
    return LControl::ReleaseInternalReferences();
}

HRESULT LStatusBar::SetStatusText(const StringW& text)
{
    ProcessNotifications(false);
    if (mLabel)
        mLabel->SetText(text);
    RCPtr<IControlWindow> window = GetControlWindow();
    // Without a window there is nothing to repaint, and the label already holds the text.
    if (!window)
        return S_OK;
    PointT<int32_t> size = window->GetClientSize();
    window->InvalidateRect({0, 0, size.x, size.y});
    window->RedrawNow();
    return S_OK;
}

HRESULT LStatusBar::PostStatusText(const StringW& text)
{
    // A notification carries a reference-counted object, so the string is wrapped here and read
    // back with ToString in OnSetStatusText.
    RCPtr<LRefCountedObject> payload(LWrapperStringable::Create(text).Get());
    return Post(LNotification::Create(kSetStatusText, payload));
}

void LStatusBar::GetDefaultText(StringW& text)
{
    text = mDefaultText;
}

int32_t LStatusBar::OnSetStatusText(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                    int32_t)
{
    if (mLabel && notification && notification->GetParameter())
        mLabel->SetText(notification->GetParameter()->ToString());
    return 1;
}
}
