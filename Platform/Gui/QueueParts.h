#pragma once
// Inside the window substitute: the parts that a thread's message retrieval is made of.
#include "Platform/Gui/GuiState.h"

namespace Platform::Gui
{
using MessageFilter = Platform::MessageFilter;
// With the lock held: whether the filter takes a message of the window (null: a thread
// message).
bool TakesWindowLocked(const MessageFilter& filter, HWND window);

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
// The wait clock's time at which the next timer that the filter takes is due; -1 without one.
int64_t NextTimerDue(ThreadState& thread, const MessageFilter& filter);
// A window's message (or a timer's) handed to its procedure.
LRESULT DispatchWindowMessage(const MSG& message);
// Deactivates the thread's active window when another thread's window became foreground.
void HandleDeactivationRequest(ThreadState& thread);
}
