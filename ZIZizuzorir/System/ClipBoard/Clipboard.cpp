/*
 * Keeps the program's copied object in mContent in step with the system clipboard, and passes edit
 * requests on to mEditTargets. Edit notifications registered by Initialize arrive through mHandler
 * at OnEditRequest. SetData keeps the object itself and puts either its text or an empty private
 * format on the clipboard. GetData returns the kept object while the clipboard's sequence number
 * is unchanged or the private format is present, and otherwise reads the text anew.
 */
#include "ZIZizuzorir/System/ClipBoard/Clipboard.h"

#include "Platform/Gui/Clipboard.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"

#include <cstring>

namespace VX
{
namespace
{
// A movable block holding the bytes; handed to the clipboard, which then owns it. Null when it
// cannot be allocated or locked.
HGLOBAL MakeBlock(const void* bytes, size_t size)
{
    // SetClipboardData requires movable memory, hence a handle that has to be locked before it can
    // be written.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* target = block ? GlobalLock(block) : nullptr;
    if (!target)
    {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(block);
    return block;
}

bool PutBlock(UINT format, HGLOBAL block)
{
    if (!block)
        return false;
    // On success the system owns the block and it must not be touched again; on failure it is
    // still ours to free.
    if (SetClipboardData(format, block))
        return true;
    GlobalFree(block);
    return false;
}

// The text of a clipboard block, read up to its terminator but never past the block.
StringW BlockText(UINT format, HANDLE block)
{
    // The size bounds both searches, as the terminator may be absent. A 6-byte Unicode block
    // holding "ab" and its terminator has 3 units; the loop stops at index 2, giving length 2.
    SIZE_T size = GlobalSize(block);
    const void* bytes = GlobalLock(block);
    StringW text;
    if (!bytes)
        return text;
    if (format == CF_UNICODETEXT)
    {
        const auto* units = static_cast<const WCHAR*>(bytes);
        int32_t length = 0;
        while (static_cast<SIZE_T>(length) < size / sizeof(WCHAR) && units[length])
            ++length;
        text.Assign(units, length);
    }
    else
    {
        const auto* chars = static_cast<const char*>(bytes);
        const void* end = std::memchr(chars, 0, size);
        text.AssignNarrow(chars, static_cast<int32_t>(end ? static_cast<const char*>(end) - chars : size));
    }
    GlobalUnlock(block);
    return text;
}
}

HRESULT LClipboard::Initialize()
{
    static const WCHAR* const names[] = {u"NID_EDIT_CUT_REQ", u"NID_EDIT_COPY_REQ", u"NID_EDIT_PASTE_REQ",
                                         u"NID_EDIT_DELETE_REQ"};
    // Runs parallel to names: the same index gives a notification and the kind handed to
    // OnEditRequest.
    static const int32_t kinds[] = {kEditCut, kEditCopy, kEditPaste, kEditDelete};
    mHandler = new LNotificationHandler<LClipboard>(this);
    RCPtr<LNotificationCenter> center = GetApplicationNotificationCenter();
    try
    {
        for (int i = 0; i < 4; ++i)
        {
            HRESULT result = mHandler->RegisterHandler(&LClipboard::OnEditRequest, kinds[i], center, names[i], 0);
            if (result < 0)
                Detail::RaiseFailedResult(result, VX_RAISING_SITE);
        }
    }
    catch (const std::exception&)
    {
        return E_FAIL;
    }
    // Reached only when all four registrations succeeded; ReceiveNotification passes nothing to
    // the handler until this is set.
    mInitialized = true;
    return S_OK;
}

void LClipboard::ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                     const RCPtr<LNotification>& notification)
{
    if (mInitialized && mHandler)
        mHandler->HandleNotification(sender, notification);
}

HRESULT LClipboard::UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id)
{
    if (mHandler)
        mHandler->UnregisterHandler(sender.Get(), id);
    return LNotificationClient::UnregisterNotification(sender, id);
}

int32_t LClipboard::OnEditRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t kind)
{
    PerformEdit(kind);
    // The result is 1 whatever PerformEdit returned.
    return 1;
}

bool LClipboard::CanPerformEdit(int32_t kind)
{
    return mEditTargets.CanPerformEdit(kind);
}

int32_t LClipboard::PerformEdit(int32_t kind)
{
    return mEditTargets.PerformEdit(kind);
}

RCPtr<LRefCountedObject> LClipboard::GetData()
{
    uint32_t sequence = GetClipboardSequenceNumber();
    if (sequence == mLastSequence || IsClipboardFormatAvailable(CF_PRIVATEFIRST))
        return mContent;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) && !IsClipboardFormatAvailable(CF_TEXT))
    {
        // Checked again on every call until some program puts text there.
        mContent = nullptr;
        return mContent;
    }
    // When the clipboard cannot be opened, the previous content is returned and mLastSequence
    // stays, so the next call tries again.
    if (!OpenClipboard(mEditTargets.GetClipboardOwner()))
        return mContent;
    mContent = ReadText();
    CloseClipboard();
    // Recorded even when ReadText gave null, so an unreadable block is not tried again until the
    // clipboard changes.
    mLastSequence = GetClipboardSequenceNumber();
    return mContent;
}

RCPtr<LRefCountedObject> LClipboard::ReadText()
{
    UINT format = IsClipboardFormatAvailable(CF_UNICODETEXT) ? CF_UNICODETEXT : CF_TEXT;
    HANDLE block = GetClipboardData(format);
    // A trial lock: BlockText would turn a block that cannot be locked into an empty string, while
    // here the caller gets null. The handle belongs to the clipboard, so it is not freed and is
    // read before CloseClipboard.
    if (!block || !GlobalLock(block))
        return nullptr;
    GlobalUnlock(block);
    return LWrapperStringable::Create(BlockText(format, block));
}

HRESULT LClipboard::SetData(const RCPtr<LRefCountedObject>& object)
{
    // EmptyClipboard can send a message to the previous owner's window, so a call may arrive while
    // one is running; it gets 1, which is not a failure code.
    if (mBusy)
        return 1;
    mBusy = true;
    mContent = object;
    HRESULT result = S_OK;
    if (object)
    {
        if (!OpenClipboard(mEditTargets.GetClipboardOwner()))
            result = E_FAIL;
        else
        {
            if (!EmptyClipboard())
                result = E_FAIL;
            else if (auto* text = dynamic_cast<const LWrapperStringable*>(object.Get()))
                result = WriteText(text->GetString());
            else
                result = WritePrivate();
            CloseClipboard();
            // Our own write changes the number too; recording it lets the next GetData return the
            // kept object instead of reading it back as text.
            mLastSequence = GetClipboardSequenceNumber();
        }
    }
    mBusy = false;
    return result;
}

HRESULT LClipboard::WriteText(const StringW& text)
{
    int32_t length = text.GetLength();
    // One more unit for the terminator: "abc" takes (3 + 1) * 2 = 8 bytes.
    HGLOBAL wide = MakeBlock(text.GetString(), (static_cast<size_t>(length) + 1) * sizeof(WCHAR));
    StringA utf8 = text.ToNarrow();
    HGLOBAL narrow = MakeBlock(utf8.GetString(), static_cast<size_t>(utf8.GetLength()) + 1);
    bool written = PutBlock(CF_UNICODETEXT, wide);
    // PutBlock stands before the && so that the narrow text is offered even when the wide one
    // failed.
    written = PutBlock(CF_TEXT, narrow) && written;
    return written ? S_OK : E_FAIL;
}

HRESULT LClipboard::WritePrivate()
{
    // With a null handle SetClipboardData returns null on success as well, so only the last error,
    // cleared beforehand, tells failure apart.
    SetLastError(ERROR_SUCCESS);
    SetClipboardData(CF_PRIVATEFIRST, nullptr);
    return GetLastError() == ERROR_SUCCESS ? S_OK : E_FAIL;
}
}
