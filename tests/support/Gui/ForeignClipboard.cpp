/*
 * Plays two X clients. Copy starts a thread that owns the selection on a connection of its own and
 * answers conversion requests from an event loop; Read, Targets and Empty share a second
 * connection, opened on first use. Copy, Empty and the destructor first stop the running server
 * thread, so at most one serves at a time. The thread and the object share only the stop flag.
 */
#include "tests/support/Gui/ForeignClipboard.h"

#include "Platform/Gui/SelectionTransfer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <future>

namespace TestSupport::Gui
{
namespace
{
Display* AsDisplay(void* display)
{
    return static_cast<Display*>(display);
}

// Serves the text from its own connection until told to stop or the selection is taken.
void Serve(std::string text, std::promise<bool> owned, std::atomic<bool>& stop)
{
    Display* display = XOpenDisplay(nullptr);
    // The promise has to be fulfilled on this path too, since Copy is blocked on its future.
    if (!display)
    {
        owned.set_value(false);
        return;
    }
    ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    // XSetSelectionOwner reports no result, so the owner is asked for. The round trip also means
    // the X server has handled the claim before Copy returns.
    bool ours = XGetSelectionOwner(display, clipboard) == window;
    owned.set_value(ours);
    while (ours && !stop)
    {
        // Drains everything queued before waiting: events Xlib has already read would not make the
        // socket readable, and poll would sleep over them.
        while (ours && XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionClear)
                ours = false;
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply = Platform::Gui::SelectionReply(request);
            // A reply that names the property means the data is there; the last branch sets None,
            // which tells the requestor that the target is refused.
            reply.xselection.property = request.property;
            if (request.target == targets)
            {
                // Xlib takes format 32 data as an array of long, even where long has 64 bits, so a
                // list of 32-bit integers would be misread.
                long list[] = {static_cast<long>(targets), static_cast<long>(utf8), static_cast<long>(XA_STRING)};
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(list), 3);
            }
            else if (request.target == utf8 || request.target == XA_STRING)
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            else
                reply.xselection.property = None;
            // Sent only after the property is written, because the requestor reads it as soon as
            // the notification arrives.
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        }
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        // The timeout bounds how long a stop request goes unnoticed: with no X traffic the flag is
        // looked at about every 20 milliseconds.
        poll(&wait, 1, 20);
    }
    // If the selection is still held, it is left without an owner when its window goes.
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
}

ForeignClipboard::ForeignClipboard() = default;

void* ForeignClipboard::Connection()
{
    if (!mDisplay)
        mDisplay = XOpenDisplay(nullptr);
    return mDisplay;
}

ForeignClipboard::~ForeignClipboard()
{
    // Comes first because the thread refers to mStop, and destroying a std::thread that is still
    // joinable ends the process.
    StopServing();
    if (mDisplay)
        XCloseDisplay(AsDisplay(mDisplay));
}

void ForeignClipboard::StopServing()
{
    // Also true for a thread that has finished by itself, after losing the selection for instance:
    // it stays joinable until joined here.
    if (!mServer.joinable())
        return;
    mStop = true;
    mServer.join();
    // Reset only after the join, so the old thread cannot miss the request and the next one does
    // not start stopped.
    mStop = false;
}

bool ForeignClipboard::Copy(const std::string& utf8)
{
    StopServing();
    std::promise<bool> owned;
    std::future<bool> result = owned.get_future();
    mServer = std::thread(Serve, utf8, std::move(owned), std::ref(mStop));
    // Blocks until the thread knows whether it owns the selection, so a paste right after Copy
    // finds the new text.
    return result.get();
}

void ForeignClipboard::Empty()
{
    StopServing();
    Display* display = AsDisplay(Connection());
    if (!display)
        return;
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), None, CurrentTime);
    // Waits until the X server has processed the change, so other clients see it once this
    // returns.
    XSync(display, False);
}

bool ForeignClipboard::Read(const std::string& target, std::string& bytes)
{
    Display* display = AsDisplay(Connection());
    if (!display)
        return false;
    ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(display, "TEST_TRANSFER", False);
    // The owner writes its answer into this property of the temporary window and then sends a
    // notification.
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, target.c_str(), False),
                      property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    // Two ways to fail: no notification within two seconds, or one whose property is None, the
    // owner's refusal.
    bool answered = Platform::Gui::WaitForSelectionNotify(display, window, std::chrono::seconds(2), event) &&
                    event.xselection.property != None;
    if (answered)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts four-byte units, so up to 4 MiB are taken; True asks for the property
        // to be deleted once it is read completely.
        XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &data);
        // Format 32 items come back as longs: three atoms fill 24 bytes where long has 8, not 12.
        size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        bytes.assign(reinterpret_cast<const char*>(data), data ? count * unit : 0);
        if (data)
            XFree(data);
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return answered;
}

std::vector<std::string> ForeignClipboard::Targets()
{
    std::vector<std::string> names;
    std::string bytes;
    if (!Read("TARGETS", bytes))
        return names;
    // The bytes are the longs Read copied for a format 32 property, hence the division by
    // sizeof(long) below.
    const auto* atoms = reinterpret_cast<const long*>(bytes.data());
    for (size_t i = 0; i < bytes.size() / sizeof(long); ++i)
    {
        char* name = XGetAtomName(AsDisplay(mDisplay), static_cast<Atom>(atoms[i]));
        names.emplace_back(name ? name : "");
        if (name)
            XFree(name);
    }
    return names;
}
}
