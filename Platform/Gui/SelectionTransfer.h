#pragma once
// The two halves of an X selection transfer that every selection user of ours needs: the
// SelectionNotify that answers a request (refused until the owner names the property it
// filled), and the requestor's bounded wait for that answer (other events stay queued).
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace Platform::Gui
{
inline XEvent SelectionReply(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    return reply;
}

// False when no SelectionNotify reached the window within `wait`.
inline bool WaitForSelectionNotify(Display* display, ::Window window, std::chrono::milliseconds wait, XEvent& event)
{
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()));
        XEventsQueued(display, QueuedAfterReading);
    }
    return true;
}
}
