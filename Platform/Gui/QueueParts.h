#pragma once
// Inside the window substitute: the parts that a thread's message retrieval is made of.
#include "Platform/Gui/GuiState.h"

namespace Platform::Gui
{
// Which messages a retrieval takes.
struct MessageFilter
{
    HWND Window;
    UINT Min;
    UINT Max;
    bool TakesNumber(UINT message) const { return (Min == 0 && Max == 0) || (message >= Min && message <= Max); }
    // With the lock held.
    bool TakesWindowLocked(HWND window) const;
};

// Handles every message other threads have sent to the calling thread.
void HandleSentMessages(ThreadState& thread);
// Turns the X events that have arrived into input, exposures, sizes and activations.
void ReadXEvents(ThreadState& thread);
// True when X events wait in the connection (flushing requests first).
bool XEventsWaiting(ThreadState& thread);
int XDescriptor(ThreadState& thread);
// Input made from X events: the message the oldest one the filter takes becomes, with the key
// state, activation and capture applied when it is removed. False when none is there.
bool TakeInput(ThreadState& thread, const MessageFilter& filter, MSG* message, bool remove);
bool TakePaint(ThreadState& thread, const MessageFilter& filter, MSG* message);
bool TakeTimer(ThreadState& thread, const MessageFilter& filter, MSG* message, bool remove);
// Milliseconds on the wait clock until the next timer that the filter takes is due; -1
// without one.
int64_t MillisecondsToNextTimer(ThreadState& thread, const MessageFilter& filter);
// Deactivates the thread's active window when another thread's window became foreground.
void HandleDeactivationRequest(ThreadState& thread);
// With the lock held: the position of the cursor the thread last saw.
POINT LastPointerLocked(ThreadState& thread);
}
