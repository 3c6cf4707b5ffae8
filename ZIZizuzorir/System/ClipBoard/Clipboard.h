#pragma once
// The application's clipboard service. It carries the edit commands ("NID_EDIT_CUT_REQ",
// "NID_EDIT_COPY_REQ", "NID_EDIT_PASTE_REQ", "NID_EDIT_DELETE_REQ" on the application's
// notification center) to the edit target of the focused control of the active window, and it
// holds the clipboard content as an object: text objects are mirrored to the system clipboard
// as Unicode and UTF-8 text, any other object stays inside the program while the system
// clipboard only shows that the program owns it; text other programs copy is read back as a
// new text object. GUI thread only.
#include "ZIZizuzorir/Notification/NotificationClient.h"
#include "ZIZizuzorir/Notification/NotificationHandler.h"
#include "ZIZizuzorir/System/ClipBoard/EditTarget.h"

namespace VX
{
// The edit kinds handed to edit targets.
constexpr int32_t kEditDelete = 0;
constexpr int32_t kEditCut = 1;
constexpr int32_t kEditCopy = 2;
constexpr int32_t kEditPaste = 3;

class LClipboard : public LNotificationClient
{
public:
    // The edit targets and the clipboard's owner come from the source, which outlives the
    // service.
    explicit LClipboard(IEditTargetSource& editTargets) : mEditTargets(editTargets) {}

    // Registers for the four edit notifications on the application's center: 0, or E_FAIL
    // when a registration failed (those made before stay).
    HRESULT Initialize();
    // The content: the program's own object while the system clipboard still holds what the
    // program put there, else the text that another program copied (a new text object when it
    // changed), else null.
    RCPtr<LRefCountedObject> GetData();
    // Makes the object the content and, unless it is null, the system clipboard's: text as
    // CF_UNICODETEXT and CF_TEXT (UTF-8), another object as the private format without data.
    // 0; E_FAIL when the system clipboard could not be written (the content is replaced all
    // the same); 1 while a call is running already.
    HRESULT SetData(const RCPtr<LRefCountedObject>& object);
    // Whether the edit target of the active window's focus control can perform the kind.
    bool CanPerformEdit(int32_t kind);
    // The edit target's result, or 1 when there is none or it cannot perform the kind.
    int32_t PerformEdit(int32_t kind);

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;
    HRESULT UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id) override;

private:
    int32_t OnEditRequest(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t kind);
    // Writes the text (or, when null, the private format) to the opened and emptied system
    // clipboard: 0 or E_FAIL.
    static HRESULT WriteText(const StringW& text);
    static HRESULT WritePrivate();
    // Reads the system clipboard's text into a new text object; null when there is none.
    static RCPtr<LRefCountedObject> ReadText();

    IEditTargetSource& mEditTargets;
    RCPtr<LNotificationHandler<LClipboard>> mHandler;
    uint32_t mLastSequence = 0;
    RCPtr<LRefCountedObject> mContent;
    bool mInitialized = false;
    bool mBusy = false;
};
}
