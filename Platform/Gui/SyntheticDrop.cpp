// An XDND drag source for tests, in an X connection of its own on a thread of its own: what
// another program's file manager does when a person drags files onto one of our windows.
#include "Platform/Gui/SelectionTransfer.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/XConnection.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Platform
{
namespace
{
// Counted anew for each WaitFor: a target that answers neither message costs Run 10 s, one that
// sends only the status up to about 20 s.
constexpr std::chrono::seconds kAnswerWait{10};

std::string FileUri(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, because isalnum is undefined for negative values other than EOF and the shift must
    // give an index from 0 to 15.
    for (unsigned char c : path)
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            uri += static_cast<char>(c);
        else
        {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    return uri;
}

// One drag of one file list. The constructor claims the drag selection, Run sends the messages and
// serves the list, and the destructor destroys the window that owns the selection. The display
// stays the caller's and must remain open until the object is gone.
class DragSource
{
public:
    DragSource(Display* display, ::Window target, POINT screen, std::string list, DWORD offered)
        : mDisplay(display), mTarget(target), mScreen(screen), mList(std::move(list)), mOffered(offered)
    {
        // Never mapped: the window only names the source in the messages and owns the selection.
        mOwn = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, 0, nullptr);
        mSelection = Intern("XdndSelection");
        mUriList = Intern("text/uri-list");
        mCopy = Intern("XdndActionCopy");
        mMove = Intern("XdndActionMove");
        // Only a choice of effects needs the list; a single effect is named by the position
        // message alone.
        if ((offered & DROPEFFECT_COPY) && (offered & DROPEFFECT_MOVE))
        {
            Atom actions[] = {mCopy, mMove};
            XChangeProperty(display, mOwn, Intern("XdndActionList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(actions), 2);
        }
        // Owned before the first message goes out, since the target may ask for the list as soon
        // as it hears of the drag.
        XSetSelectionOwner(display, mSelection, mOwn, CurrentTime);
    }
    ~DragSource() { XDestroyWindow(mDisplay, mOwn); }

    // The effect the target finished with; -1 when it did not answer.
    int Run()
    {
        // The top byte of the second value is the XDND version, 5. Its lowest bit is clear: there
        // are no more than three types, so they stand in the message itself, with 0 for the two
        // unused places.
        Send("XdndEnter", {static_cast<long>(mOwn), 5L << 24, static_cast<long>(mUriList), 0, 0});
        // With both effects offered, copy is the one proposed; the effect returned is still the
        // one the target names at the end.
        Atom action = (mOffered & DROPEFFECT_COPY) ? mCopy : mMove;
        // The point is packed as x in the upper 16 bits and y in the lower: (300, 200) gives 300 *
        // 65536 + 200 = 19661000. The mask keeps the sign bits of a negative y out of x.
        Send("XdndPosition", {static_cast<long>(mOwn), 0, (long(mScreen.x) << 16) | (mScreen.y & 0xFFFF), CurrentTime,
                              static_cast<long>(action)});
        XEvent answer;
        if (!WaitFor(Intern("XdndStatus"), answer))
            return -1;
        Send("XdndDrop", {static_cast<long>(mOwn), 0, CurrentTime, 0, 0});
        // A target usually fetches the list between the drop and its final message, so this wait
        // also has to answer selection requests.
        if (!WaitFor(Intern("XdndFinished"), answer))
            return -1;
        // Bit 0 of the second value tells whether the target carried out the drop; the third value
        // is the action it performed. An action other than copy or move counts as no effect.
        if (!(answer.xclient.data.l[1] & 1))
            return DROPEFFECT_NONE;
        Atom done = static_cast<Atom>(answer.xclient.data.l[2]);
        return done == mCopy ? DROPEFFECT_COPY : done == mMove ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    }

private:
    Atom Intern(const char* name) { return XInternAtom(mDisplay, name, False); }

    void Send(const char* type, std::initializer_list<long> data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = mTarget;
        event.xclient.message_type = Intern(type);
        event.xclient.format = 32;
        int i = 0;
        for (long value : data)
            event.xclient.data.l[i++] = value;
        XSendEvent(mDisplay, mTarget, False, NoEventMask, &event);
        XFlush(mDisplay);
    }

    // Serves requests for the file list until the client message of the type arrives.
    bool WaitFor(Atom type, XEvent& found)
    {
        // Fixed once, so that serving requests does not prolong the wait.
        auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        for (;;)
        {
            // The queue is emptied before polling: events Xlib has already read no longer make the
            // socket readable, and poll would sleep past them. Events of other kinds are dropped.
            while (XPending(mDisplay))
            {
                XEvent event;
                XNextEvent(mDisplay, &event);
                if (event.type == ClientMessage && event.xclient.message_type == type)
                {
                    found = event;
                    return true;
                }
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest);
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Whole milliseconds, rounded down: with 0.6 ms left the wait is over, and poll never
            // gets a negative timeout, which would block without limit.
            if (left.count() <= 0)
                return false;
            pollfd wait{ConnectionNumber(mDisplay), POLLIN, 0};
            poll(&wait, 1, static_cast<int>(left.count()));
        }
    }

    // A request for another target is answered too, with the property left at None, which is a
    // refusal; without an answer the requestor would sit out its own timeout.
    void Answer(const XSelectionRequestEvent& request)
    {
        XEvent reply = Platform::Gui::SelectionReply(request);
        if (request.target == mUriList)
        {
            XChangeProperty(mDisplay, request.requestor, request.property, mUriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(mList.data()), static_cast<int>(mList.size()));
            // Named only after the property is written, as the requestor reads it once the
            // notification arrives.
            reply.xselection.property = request.property;
        }
        XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
        XFlush(mDisplay);
    }

    Display* mDisplay;
    ::Window mTarget;
    ::Window mOwn;
    POINT mScreen;
    std::string mList;
    DWORD mOffered;
    Atom mSelection, mUriList, mCopy, mMove;
};
}

// The drag runs on a second thread while the caller keeps pumping, because the window can answer
// only if its messages are handled meanwhile. Gives -1 at once without a connection, an X window
// or a second display.
int DragFilesOnto(HWND window, POINT screen, const std::vector<std::string>& paths, DWORD offered,
                  const std::function<void()>& pump)
{
    Gui::XConnection* x = Gui::Connection(Gui::CurrentThread());
    // Only the window's id is taken out under the lock, which is released before the drag; the
    // pumped messages may need it.
    unsigned long target = 0;
    {
        std::lock_guard<std::mutex> guard(Gui::Lock());
        if (auto record = Gui::FindWindowLocked(window))
            target = record->XWindow;
    }
    if (!x || !target)
        return -1;
    Display* display = XOpenDisplay(DisplayString(x->Connection));
    if (!display)
        return -1;
    std::string list;
    for (const std::string& path : paths)
        list += FileUri(path) + "\r\n";
    std::atomic<bool> done{false};
    int result = -1;
    // Capturing locals by reference is sound because the thread is joined before they go.
    std::thread source([&] {
        {
            DragSource drag(display, target, screen, list, offered);
            result = drag.Run();
        }
        // The inner scope has ended the drag by now; its destructor still needs the open display.
        XCloseDisplay(display);
        done = true;
    });
    while (!done)
    {
        pump();
        std::this_thread::yield();
    }
    // The plain `result` is read only after the join, when the thread can no longer write it.
    source.join();
    return result;
}
}
