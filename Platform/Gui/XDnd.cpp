// Drop targets over XDND (version 5): a registered window is XdndAware; when a drag enters it
// the source's "text/uri-list" is fetched at once, so that the target sees the file names from
// the start, as an OLE target does; positions are answered with the target's effect, a drop
// with XdndFinished. Only local files ("file://" URIs) are taken, with their full names.
#include "Platform/Gui/DragDrop.h"
#include "Platform/Gui/SelectionTransfer.h"
#include "Platform/Gui/UriList.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/XDnd.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What an HDROP points to: a plain list of names, not the packed memory block of Windows. Whoever
// holds the medium owns it, and ReleaseStgMedium deletes it.
struct HDROP__
{
    std::vector<std::u16string> Names;
};

namespace Platform::Gui
{
// Each XInternAtom is a round trip to the server, so the set is made once per connection and kept
// in XConnection::DndAtoms. Passing False creates an atom that does not exist yet, so none of them
// is None merely because no other client has used the name.
struct XdndAtoms
{
    explicit XdndAtoms(Display* display)
        : Aware(XInternAtom(display, "XdndAware", False)), Enter(XInternAtom(display, "XdndEnter", False)),
          Position(XInternAtom(display, "XdndPosition", False)), StatusReply(XInternAtom(display, "XdndStatus", False)),
          Leave(XInternAtom(display, "XdndLeave", False)), Drop(XInternAtom(display, "XdndDrop", False)),
          Finished(XInternAtom(display, "XdndFinished", False)),
          Selection(XInternAtom(display, "XdndSelection", False)),
          TypeList(XInternAtom(display, "XdndTypeList", False)),
          ActionCopy(XInternAtom(display, "XdndActionCopy", False)),
          ActionMove(XInternAtom(display, "XdndActionMove", False)),
          ActionLink(XInternAtom(display, "XdndActionLink", False)),
          ActionList(XInternAtom(display, "XdndActionList", False)),
          UriList(XInternAtom(display, "text/uri-list", False)), Data(XInternAtom(display, "TOLVAR_XDND_DATA", False))
    {
    }
    // A member called plain Status would not compile, because Xlib.h defines that word as a macro.
    Atom Aware, Enter, Position, StatusReply, Leave, Drop, Finished, Selection, TypeList, ActionCopy, ActionMove,
        ActionLink, ActionList, UriList, Data;
};

namespace
{
constexpr long kXdndVersion = 5;
// How long the source may take to hand over its file list.
constexpr std::chrono::seconds kSelectionWait{5};

// The file list of one drag, handed to the target as its data object.
class FileListData final : public IDataObject
{
public:
    explicit FileListData(std::vector<std::u16string> names) : mNames(std::move(names)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDataObject)
        {
            *ppv = static_cast<IDataObject*>(this);
            // The caller receives its own reference, as COM requires, and must release it.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++mReferences; }
    // The count is copied to a local because the member is gone once the object has deleted
    // itself. The private destructor keeps the object off the stack and leaves this as the way to
    // destroy it.
    ULONG Release() override
    {
        ULONG left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT QueryGetData(const FORMATETC* format) override
    {
        // tymed is a set of bits, so a request that also allows other media still matches as long
        // as TYMED_HGLOBAL is among them.
        return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!medium)
            return E_INVALIDARG;
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        // The receiver gets its own copy of the names, which outlives the drag. With
        // pUnkForRelease null, ReleaseStgMedium knows that it must delete the copy itself.
        medium->hGlobal = new HDROP__{mNames};
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }

private:
    ~FileListData() = default;
    // Starts at 1 for the creator; for a drag, that is the reference EndDrag gives back.
    std::atomic<ULONG> mReferences{1};
    std::vector<std::u16string> mNames;
};

struct Registration
{
    IDropTarget* Target = nullptr;
};

// The drag over one of the thread's windows.
struct Drag
{
    ::Window Source = 0;
    // Holds one reference that the struct does not release by itself, so a drag must be removed
    // through EndDrag, not erased from the map directly.
    FileListData* Data = nullptr;
    // The effects offered with the latest XdndPosition; the target's answers are masked with them,
    // and a drop uses them again.
    DWORD Offered = DROPEFFECT_NONE;
    DWORD Effect = DROPEFFECT_NONE;
    POINTL Point{};
};

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

// Shared by all threads, so RegistryLock must be held for every access. Each entry owns one
// reference to its target.
std::map<HWND, Registration>& Registry()
{
    static std::map<HWND, Registration> registry;
    return registry;
}

// One map per thread, which is why it needs no lock: a drag is seen only by the thread that took
// in its messages.
std::map<HWND, Drag>& Drags()
{
    static thread_local std::map<HWND, Drag> drags;
    return drags;
}

// The pointer is borrowed: no reference is added, so it may be used only while the registration
// lasts.
IDropTarget* TargetOf(HWND window)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto found = Registry().find(window);
    return found == Registry().end() ? nullptr : found->second.Target;
}

// Asks the source for its URI list and waits for it (other events stay queued).
std::string FetchUriList(XConnection& x, const XdndAtoms& atoms, ::Window own, Time time)
{
    Display* display = x.Connection;
    // Clears whatever an earlier transfer left, so that old data cannot be taken for this answer.
    XDeleteProperty(display, own, atoms.Data);
    XConvertSelection(display, atoms.Selection, atoms.UriList, atoms.Data, own, time);
    XFlush(display);
    XEvent event;
    // A property of None is the source's refusal to convert; that and a timeout both give an empty
    // list, and the drag goes on without names.
    if (!WaitForSelectionNotify(display, own, kSelectionWait, event) || event.xselection.property == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    std::string list;
    // The length counts 32-bit units, so 1 << 24 allows 64 MiB. True deletes the property once it
    // has been read to its end. Text comes in format 8, where count is the number of bytes; any
    // other format leaves the list empty.
    if (XGetWindowProperty(display, own, atoms.Data, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after,
                           &bytes) == Success &&
        bytes && format == 8)
        list.assign(reinterpret_cast<char*>(bytes), count);
    if (bytes)
        XFree(bytes);
    return list;
}

bool OffersUriList(XConnection& x, const XdndAtoms& atoms, const XClientMessageEvent& event)
{
    // Bit 0 of the second value says that the source has more than three types. When it is clear,
    // the types are in the message itself, in values 2 to 4; when set, they must be read from the
    // XdndTypeList property on the source window.
    if (!(event.data.l[1] & 1))
    {
        for (int i = 2; i < 5; ++i)
            if (static_cast<Atom>(event.data.l[i]) == atoms.UriList)
                return true;
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    bool found = false;
    ::Window source = static_cast<::Window>(event.data.l[0]);
    if (XGetWindowProperty(x.Connection, source, atoms.TypeList, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &after, &bytes) == Success &&
        bytes && format == 32)
    {
        // Xlib returns format 32 data as an array of long, even where long has 64 bits. Atom is an
        // unsigned long, so the elements line up; a 32-bit type would not.
        auto* types = reinterpret_cast<Atom*>(bytes);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = types[i] == atoms.UriList;
    }
    if (bytes)
        XFree(bytes);
    return found;
}

DWORD EffectOf(const XdndAtoms& atoms, Atom action)
{
    if (action == atoms.ActionCopy)
        return DROPEFFECT_COPY;
    if (action == atoms.ActionMove)
        return DROPEFFECT_MOVE;
    if (action == atoms.ActionLink)
        return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
}

// An XDND reply names a single action, so a set of effects is cut down to one in the order copy,
// move, link: DROPEFFECT_COPY | DROPEFFECT_MOVE becomes XdndActionCopy. No known effect gives
// None.
Atom ActionOf(const XdndAtoms& atoms, DWORD effect)
{
    if (effect & DROPEFFECT_COPY)
        return atoms.ActionCopy;
    if (effect & DROPEFFECT_MOVE)
        return atoms.ActionMove;
    if (effect & DROPEFFECT_LINK)
        return atoms.ActionLink;
    return None;
}

// The effects the source offers: its requested action and, when it lists several, those.
DWORD OfferedEffects(XConnection& x, const XdndAtoms& atoms, ::Window source, Atom requested)
{
    // An action unknown to EffectOf adds no bits. If the source has no action list, the requested
    // action alone counts.
    DWORD offered = EffectOf(atoms, requested);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(x.Connection, source, atoms.ActionList, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &bytes) == Success &&
        bytes && format == 32)
    {
        auto* actions = reinterpret_cast<Atom*>(bytes);
        for (unsigned long i = 0; i < count; ++i)
            offered |= EffectOf(atoms, actions[i]);
    }
    if (bytes)
        XFree(bytes);
    return offered;
}

void SendToSource(XConnection& x, ::Window source, Atom type, const long (&data)[5])
{
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = x.Connection;
    reply.xclient.window = source;
    reply.xclient.message_type = type;
    reply.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        reply.xclient.data.l[i] = data[i];
    // With an empty event mask the server delivers the event to the client that created the source
    // window.
    XSendEvent(x.Connection, source, False, NoEventMask, &reply);
    XFlush(x.Connection);
}

// Does nothing when the window has no drag, so it can be called without checking first.
void EndDrag(HWND window)
{
    auto found = Drags().find(window);
    if (found == Drags().end())
        return;
    if (found->second.Data)
        found->second.Data->Release();
    Drags().erase(found);
}
}

bool HandleXdndMessage(ThreadState&, XConnection& x, HWND window, const XClientMessageEvent& event)
{
    if (!x.DndAtoms)
        x.DndAtoms = std::make_shared<const XdndAtoms>(x.Connection);
    const XdndAtoms& atoms = *x.DndAtoms;
    Atom type = event.message_type;
    if (type != atoms.Enter && type != atoms.Position && type != atoms.Leave && type != atoms.Drop)
        return false;
    IDropTarget* target = TargetOf(window);
    auto source = static_cast<::Window>(event.data.l[0]);
    ::Window own = event.window;
    if (!target)
        return true;
    if (type == atoms.Enter)
    {
        // A source that vanished may never have sent XdndLeave; its drag is released here before
        // the new one takes the same entry.
        EndDrag(window);
        Drag& drag = Drags()[window];
        drag.Source = source;
        std::vector<std::u16string> names;
        if (OffersUriList(x, atoms, event))
            names = Platform::LocalFileNamesOfUriList(FetchUriList(x, atoms, own, CurrentTime));
        drag.Data = new FileListData(std::move(names));
        DWORD effect = DROPEFFECT_NONE;
        // XdndEnter carries no pointer position, so the target is given the point 0, 0. Its effect
        // is not sent on: the first reply to the source answers the first XdndPosition.
        target->DragEnter(drag.Data, 0, drag.Point, &effect);
        return true;
    }
    // Messages count only from the source that entered last; late ones from another source, or
    // after the drag has ended, are swallowed without a reply.
    auto found = Drags().find(window);
    if (found == Drags().end() || found->second.Source != source)
        return true;
    Drag& drag = found->second;
    if (type == atoms.Position)
    {
        // The root position is packed as x in the upper and y in the lower 16 bits: 0x012C0064 is
        // x 300, y 100.
        long packed = event.data.l[2];
        drag.Point = {static_cast<LONG>((packed >> 16) & 0xFFFF), static_cast<LONG>(packed & 0xFFFF)};
        drag.Offered = OfferedEffects(x, atoms, source, static_cast<Atom>(event.data.l[4]));
        // The target receives the offered effects and narrows them to its choice through the same
        // variable.
        drag.Effect = drag.Offered;
        target->DragOver(0, drag.Point, &drag.Effect);
        // A target may answer with an effect that was not offered. With only copy (1) on offer, an
        // answer of link (4) leaves 0, so the status refuses the drop and names no action.
        drag.Effect &= drag.Offered;
        // Bit 0: accepted; bit 1: the source is to send every position.
        long status[5] = {static_cast<long>(own), (drag.Effect ? 1L : 0L) | 2L, 0, 0,
                          static_cast<long>(ActionOf(atoms, drag.Effect))};
        SendToSource(x, source, atoms.StatusReply, status);
    }
    else if (type == atoms.Leave)
    {
        target->DragLeave();
        EndDrag(window);
    }
    else
    {
        // The offer comes from the last XdndPosition. Without one it is DROPEFFECT_NONE, the mask
        // below leaves 0, and the source is told that the drop was not accepted.
        DWORD effect = drag.Offered;
        target->Drop(drag.Data, 0, drag.Point, &effect);
        effect &= drag.Offered;
        long finished[5] = {static_cast<long>(own), effect ? 1L : 0L, static_cast<long>(ActionOf(atoms, effect)), 0, 0};
        SendToSource(x, source, atoms.Finished, finished);
        // Erases the entry that drag refers to, so drag must not be used after this.
        EndDrag(window);
    }
    return true;
}

void ForgetDropTarget(HWND window)
{
    EndDrag(window);
    IDropTarget* target = nullptr;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto found = Registry().find(window);
        if (found == Registry().end())
            return;
        target = found->second.Target;
        Registry().erase(found);
    }
    // Released after the lock is gone: the target's own code may run here, and if it came back to
    // the registry it would block on a mutex its thread already holds.
    target->Release();
}
}

using namespace Platform::Gui;

HRESULT RegisterDragDrop(HWND window, IDropTarget* target)
{
    if (!target)
        return E_INVALIDARG;
    std::shared_ptr<WindowRecord> record = OwnWindow(window);
    // Only top-level windows can be drop targets; a child window is refused.
    if (!record || record->Parent)
        return DRAGDROP_E_INVALIDHWND;
    XConnection* x = Connection(CurrentThread());
    unsigned long xWindow;
    {
        std::lock_guard<std::mutex> guard(Lock());
        xWindow = record->XWindow;
    }
    if (!x || !xWindow)
        return DRAGDROP_E_INVALIDHWND;
    {
        // The check and the insertion share one lock, so of two threads registering the same
        // window only one succeeds.
        std::lock_guard<std::mutex> guard(RegistryLock());
        if (Registry().count(window))
            return DRAGDROP_E_ALREADYREGISTERED;
        Registry()[window] = {target};
    }
    // The registry's reference, given back by ForgetDropTarget.
    target->AddRef();
    // Looked up by name because DndAtoms is not filled until the first client message reaches
    // HandleXdndMessage.
    Atom aware = XInternAtom(x->Connection, "XdndAware", False);
    // Xlib reads format 32 properties from long elements, so this has to be a long and not a
    // 32-bit integer.
    long version = kXdndVersion;
    XChangeProperty(x->Connection, xWindow, aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
    XFlush(x->Connection);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window)
{
    if (!TargetOf(window))
        return DRAGDROP_E_NOTREGISTERED;
    ForgetDropTarget(window);
    return S_OK;
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size)
{
    if (!drop)
        return 0;
    // This index asks for the number of files instead of a name, so it must be tested before the
    // range check, which would reject it.
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->Names.size());
    if (index >= drop->Names.size())
        return 0;
    const std::u16string& name = drop->Names[index];
    // The length leaves out the terminating null, so a caller needs a buffer of one more
    // character.
    if (!buffer)
        return static_cast<UINT>(name.size());
    if (size == 0)
        return 0;
    // One place is kept for the null: a name of 10 characters with size 5 copies 4, ends the text
    // at buffer[4] and returns 4. The test for size 0 above keeps size - 1 from wrapping round.
    UINT copied = std::min<UINT>(static_cast<UINT>(name.size()), size - 1);
    name.copy(buffer, copied);
    buffer[copied] = 0;
    return copied;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    // A medium with pUnkForRelease belongs to that object, so its contents are not deleted here.
    // Otherwise hGlobal is taken to be an HDROP__, which is what FileListData::GetData stores.
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL)
        delete static_cast<HDROP__*>(medium->hGlobal);
    medium->hGlobal = nullptr;
}
