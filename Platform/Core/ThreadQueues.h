#pragma once
// Inside the message substitutes: the queue record of each thread, the one process-wide lock
// that guards it, and the seam through which the window substitute adds windows, input,
// painting and timers to every retrieval.
#include "Platform/Core/EventDescriptor.h"
#include "Platform/Core/ThreadMessages.h"

#include <deque>
#include <memory>
#include <mutex>

namespace Platform
{
struct ThreadQueue
{
    DWORD ThreadId = 0;
    EventDescriptor Wake; // set whenever something arrives for the thread

    // Guarded by ThreadQueueLock().
    bool Alive = true;
    std::deque<MSG> Posted;
    bool QuitPosted = false;
    int QuitCode = 0;
    POINT LastPointer{}; // where the thread last saw the cursor (the window substitute keeps it)

    // The owning thread's alone.
    MSG Last{}; // the message last retrieved
};

// Guards every queue, and the window substitute's records too: one lock, so that a window's
// messages and its thread's queue change together.
std::mutex& ThreadQueueLock();

// The calling thread's queue, made on first use; it ends with the thread.
std::shared_ptr<ThreadQueue> CurrentThreadQueue();
// Null when the thread has no queue (or has ended).
std::shared_ptr<ThreadQueue> FindThreadQueue(DWORD threadId);

// A message stamped with the time and the cursor position (the lock held for the latter).
MSG MakeMessageLocked(const ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Appends to the queue and wakes its thread; false when the thread has ended.
bool PostToQueue(ThreadQueue& queue, const MSG& message);

// Which messages a retrieval takes.
struct MessageFilter
{
    HWND Window;
    UINT Min;
    UINT Max;
    bool TakesNumber(UINT message) const { return (Min == 0 && Max == 0) || (message >= Min && message <= Max); }
    bool TakesThreadMessages() const { return !Window || Window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)); }
};

// What the window substitute adds to the queues. All but TakesWindowLocked run on the
// retrieving thread without the lock.
class WindowMessageLayer
{
public:
    // Before each look at the queue: handles sent messages, reads what the display sent.
    virtual void Prepare() = 0;
    // Whether the filter's window is one of the calling thread's (last error set if not).
    virtual bool IsOwnWindow(HWND window) = 0;
    // With the lock held: whether the filter takes a message of `window` (not null).
    virtual bool TakesWindowLocked(const MessageFilter& filter, HWND window) = 0;
    // Input, taken after posted messages and before WM_QUIT.
    virtual bool TakeInput(const MessageFilter& filter, MSG* message, bool remove) = 0;
    // Painting and timers, taken after WM_QUIT.
    virtual bool TakeAfterQuit(const MessageFilter& filter, MSG* message, bool remove) = 0;
    // Before the thread sleeps: false when something is already waiting; else the descriptor
    // to watch besides the queue's (-1 for none) and the wait clock's time at which the next
    // timer is due (-1 for none).
    virtual bool PrepareWait(const MessageFilter& filter, int* descriptor, int64_t* timerDue) = 0;
    // Handing a message of a window (or a timer's) to its procedure.
    virtual LRESULT Dispatch(const MSG& message) = 0;

protected:
    ~WindowMessageLayer() = default;
};

// Called once, while the window substitute's library loads.
void SetWindowMessageLayer(WindowMessageLayer* layer);
}
