/*
 * Keeps the process's clipboard in one locked state and joins it to the X selection served by
 * ClipboardSelection. A writer opens, empties and then sets blocks; a reader gets our own block, a
 * conversion of our own text, or text fetched from the other program. The selection's thread calls
 * back into CurrentOffer and Lost, which take the state lock, so that lock is released before
 * every call that waits on that thread; holding it there would deadlock. Messages to an owner also
 * go out without the lock, since its handler may use the clipboard.
 */
#include "Platform/Gui/Clipboard.h"

#include "Platform/Gui/ClipboardSelection.h"
#include "Platform/Gui/GuiState.h"
#include "Platform/Gui/Messages.h"
#include "Platform/Text/TextConversion.h"

#include <cstring>
#include <map>
#include <mutex>

namespace
{
using Platform::Gui::ClipboardSelection::Offer;

struct ClipboardState
{
    std::mutex lock;
    bool open = false;
    HWND openedBy = nullptr;
    // The process owns the clipboard from its EmptyClipboard until another program takes it.
    bool owned = false;
    HWND owner = nullptr;
    std::map<UINT, HGLOBAL> formats; // a null block: announced for delayed rendering
    // What GetClipboardData made for the opener: read from another program, or the other text
    // format of our own text. Freed when the clipboard closes.
    std::map<UINT, HGLOBAL> made;
    // Grows by one for each emptying, each format set and each foreign change: EmptyClipboard and
    // two SetClipboardData calls take it from 1 to 4.
    uint32_t sequence = 1;
};

// Never freed: the selection's thread may ask for it until the process ends.
ClipboardState& State()
{
    static auto* state = new ClipboardState;
    return *state;
}

bool IsText(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT;
}

bool IsPrivate(UINT format)
{
    return format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST;
}

void FreeAll(std::map<UINT, HGLOBAL>& blocks)
{
    for (auto& entry : blocks)
        if (entry.second)
            GlobalFree(entry.second);
    blocks.clear();
}

// The text of a text block as UTF-8, read up to its terminator but never past the block.
std::string BlockText(UINT format, HGLOBAL block)
{
    SIZE_T size = GlobalSize(block);
    const void* bytes = GlobalLock(block);
    if (!bytes)
        return {};
    std::string text;
    if (format == CF_UNICODETEXT)
    {
        const auto* units = static_cast<const WCHAR*>(bytes);
        size_t count = size / sizeof(WCHAR), length = 0;
        while (length < count && units[length])
            ++length;
        text = Platform::Utf16ToUtf8(units, length);
    }
    else
    {
        const auto* chars = static_cast<const char*>(bytes);
        const void* end = std::memchr(chars, 0, size);
        text.assign(chars, end ? static_cast<const char*>(end) - chars : size);
    }
    GlobalUnlock(block);
    return text;
}

// A block of the text format holding the UTF-8 text with its terminator; null when it cannot
// be allocated.
HGLOBAL MakeTextBlock(UINT format, const std::string& utf8)
{
    std::u16string wide;
    const void* source = utf8.c_str();
    SIZE_T bytes = utf8.size() + 1;
    if (format == CF_UNICODETEXT)
    {
        wide = Platform::Utf8ToUtf16(utf8.data(), utf8.size());
        source = wide.c_str();
        // The letter "é" is 2 bytes in UTF-8, so it takes 3 bytes as CF_TEXT and, as one UTF-16
        // unit, 4 bytes as CF_UNICODETEXT; c_str supplies the terminator that is copied.
        bytes = (wide.size() + 1) * sizeof(WCHAR);
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* target = block ? GlobalLock(block) : nullptr;
    if (!target)
    {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, source, bytes);
    GlobalUnlock(block);
    return block;
}

// Our own text, from either text format; false when we offer none.
bool OwnText(const ClipboardState& state, std::string& utf8)
{
    for (UINT format : {CF_UNICODETEXT, CF_TEXT})
    {
        // A null block is skipped, so text announced for delayed rendering is not offered to other
        // programs until its data is set; an empty text block still counts as text.
        auto found = state.formats.find(format);
        if (found != state.formats.end() && found->second)
        {
            utf8 = BlockText(format, found->second);
            return true;
        }
    }
    return false;
}

// Runs on the selection's thread for each request, so another program gets the content as it
// stands at that moment. The text is copied out under the lock; a private format counts even with
// a null block.
Offer CurrentOffer()
{
    ClipboardState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    Offer offer;
    if (!state.owned)
        return offer;
    offer.Text = OwnText(state, offer.Utf8);
    for (auto& entry : state.formats)
        offer.Private = offer.Private || IsPrivate(entry.first);
    return offer;
}

// Another program took the selection: the content goes and the owner is told.
void Lost()
{
    ClipboardState& state = State();
    HWND owner = nullptr;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.owned)
            return;
        // The blocks in made stay, because the opener may use them until CloseClipboard.
        FreeAll(state.formats);
        state.owned = false;
        owner = state.owner;
        state.owner = nullptr;
    }
    // Posted, not sent: the GUI thread may be waiting for this very thread in TakeForeignChanges,
    // and a send would leave each waiting for the other.
    if (owner)
        PostMessageW(owner, WM_DESTROYCLIPBOARD, 0, 0);
}

bool StartSelection()
{
    return Platform::Gui::ClipboardSelection::Start(Platform::Gui::CurrentThread().DisplayName, {CurrentOffer, Lost});
}

// Takes in what other programs did so far (changes of owner, our selection lost).
void CatchUp()
{
    if (!StartSelection())
        return;
    // Fetched before the lock is taken, because Lost may run on the selection's thread during this
    // call. Once it returns, a loss the server has already reported shows in owned.
    uint32_t changes = Platform::Gui::ClipboardSelection::TakeForeignChanges();
    ClipboardState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.sequence += changes;
}

bool NotOpen()
{
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}
}

BOOL OpenClipboard(HWND owner)
{
    ClipboardState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.open)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    state.open = true;
    state.openedBy = owner;
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.open)
        return NotOpen();
    state.open = false;
    state.openedBy = nullptr;
    FreeAll(state.made);
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardState& state = State();
    HWND previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.open)
            return NotOpen();
        if (state.owned)
            previous = state.owner;
    }
    if (previous)
        SendMessageW(previous, WM_DESTROYCLIPBOARD, 0, 0);
    if (!StartSelection())
    {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(state.lock);
        FreeAll(state.formats);
        FreeAll(state.made);
        // Set before Own, because another program may ask for the content as soon as the selection
        // is ours, and CurrentOffer offers nothing while owned is false. If Own fails, this is
        // taken back below.
        state.owned = true;
        state.owner = state.openedBy;
        ++state.sequence;
    }
    if (Platform::Gui::ClipboardSelection::Own())
        return TRUE;
    std::lock_guard<std::mutex> guard(state.lock);
    state.owned = false;
    state.owner = nullptr;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    ClipboardState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // An opener that did not call EmptyClipboard fails here, even while the process owns the
    // clipboard under another window.
    if (!state.open || !state.owned || state.owner != state.openedBy)
    {
        NotOpen();
        return nullptr;
    }
    HGLOBAL& slot = state.formats[format];
    if (slot && slot != data)
        GlobalFree(slot);
    slot = data;
    ++state.sequence;
    // A null result is a success when data was null, so the last error tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    CatchUp();
    ClipboardState& state = State();
    std::unique_lock<std::mutex> guard(state.lock);
    if (!state.open)
    {
        NotOpen();
        return nullptr;
    }
    auto made = state.made.find(format);
    if (made != state.made.end())
        return made->second;
    std::string utf8;
    if (state.owned)
    {
        auto found = state.formats.find(format);
        if (found != state.formats.end())
        {
            if (!found->second && state.owner)
            {
                // Delayed rendering: the owner may place the data now.
                HWND owner = state.owner;
                guard.unlock();
                SendMessageW(owner, WM_RENDERFORMAT, format, 0);
                guard.lock();
                // The map may have changed while unlocked, so the format is looked up again; a
                // block that is still null is returned as null.
                found = state.formats.find(format);
            }
            return found != state.formats.end() ? found->second : nullptr;
        }
        // Only the other text format can be made from ours: with just CF_TEXT set, CF_UNICODETEXT
        // is converted from it.
        if (!IsText(format) || !OwnText(state, utf8))
            return nullptr;
    }
    else
    {
        guard.unlock();
        bool read = IsText(format) && Platform::Gui::ClipboardSelection::ReadForeignText(utf8);
        guard.lock();
        if (!read)
            return nullptr;
    }
    HGLOBAL block = MakeTextBlock(format, utf8);
    if (block)
        state.made[format] = block;
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    CatchUp();
    ClipboardState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.owned)
        {
            std::string ignored;
            return state.formats.count(format) || (IsText(format) && OwnText(state, ignored));
        }
    }
    // One target stands for all private formats, so another program's announcement answers TRUE
    // for every number from 0x200 to 0x2FF. Formats that are neither text nor private are refused
    // without asking.
    if (!IsText(format) && !IsPrivate(format))
        return FALSE;
    Platform::Gui::ClipboardSelection::ForeignOffer offer = Platform::Gui::ClipboardSelection::QueryForeign();
    return IsText(format) ? offer.Text : offer.Private;
}

DWORD GetClipboardSequenceNumber()
{
    CatchUp();
    ClipboardState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.sequence;
}
