// Thread message queues: posting, retrieval in Win32's order, waiting on the wait clock, and
// the hand-over of window messages to the window substitute where it is linked.
#include "Platform/Core/Threads.h"
#include "Platform/Core/ThreadQueues.h"
#include "Platform/Core/TimeApi.h"
#include "Platform/Core/WaitDeadline.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

using namespace Platform;

namespace
{
// Never destroyed, so that threads ending while the process exits still find it.
struct Queues
{
    std::mutex Lock;
    // Weak, because the thread's holder owns the queue; a poster that locks an entry keeps the
    // queue in existence until its post is done.
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> ByThread;
    // Null where no window substitute is linked, so each use tests it first. Read without the
    // lock, which relies on its being set before threads use messages.
    WindowMessageLayer* Windows = nullptr;
};

Queues& TheQueues()
{
    static Queues* queues = new Queues;
    return *queues;
}

WindowMessageLayer* Windows()
{
    return TheQueues().Windows;
}

// Ends the thread's queue when the thread ends: posts to it fail from then on.
struct QueueHolder
{
    std::shared_ptr<ThreadQueue> Queue;
    ~QueueHolder()
    {
        if (!Queue)
            return;
        std::lock_guard<std::mutex> guard(ThreadQueueLock());
        // A poster may have found this queue just before; seeing Alive false under the lock, it
        // fails instead of adding to a queue that nobody reads.
        Queue->Alive = false;
        Queue->Posted.clear();
        // Runs while the thread still exists, so its id cannot yet belong to a newer thread whose
        // entry this would remove.
        TheQueues().ByThread.erase(Queue->ThreadId);
    }
};

thread_local QueueHolder holder;

// A null filter window takes everything. A message without a window is then taken only for the
// thread-message filter, and the rest is the window layer's decision, made under the lock the
// caller holds.
bool TakesWindowLocked(const MessageFilter& filter, HWND window)
{
    if (!filter.Window)
        return true;
    if (!window)
        return filter.TakesThreadMessages();
    return Windows() && Windows()->TakesWindowLocked(filter, window);
}

// Gives the oldest posted message that passes the filter; older ones that do not pass keep their
// place for a later call.
bool TakePosted(ThreadQueue& queue, const MessageFilter& filter, MSG* message, bool remove)
{
    std::lock_guard<std::mutex> guard(ThreadQueueLock());
    for (auto i = queue.Posted.begin(); i != queue.Posted.end(); ++i)
    {
        if (!filter.TakesNumber(i->message) || !TakesWindowLocked(filter, i->hwnd))
            continue;
        *message = *i;
        if (remove)
            queue.Posted.erase(i);
        return true;
    }
    return false;
}

// WM_QUIT is a flag, not a queue entry, so repeated PostQuitMessage calls give one message with
// the last code. A range that leaves out 0x0012, such as one from WM_USER up, leaves it pending.
bool TakeQuit(ThreadQueue& queue, const MessageFilter& filter, MSG* message, bool remove)
{
    std::lock_guard<std::mutex> guard(ThreadQueueLock());
    if (!queue.QuitPosted || !filter.TakesNumber(WM_QUIT))
        return false;
    *message = MakeMessageLocked(queue, nullptr, WM_QUIT, static_cast<WPARAM>(queue.QuitCode), 0);
    if (remove)
        queue.QuitPosted = false;
    return true;
}

// Sleeps until something may have arrived: a post, or what the window substitute watches.
void WaitForWork(ThreadQueue& queue, const MessageFilter& filter)
{
    // poll skips an entry whose descriptor is negative, so -1 can stay in the array when the layer
    // has nothing to watch.
    int descriptor = -1;
    int64_t timerDue = -1;
    if (Windows() && !Windows()->PrepareWait(filter, &descriptor, &timerDue))
        return;
    // An absolute deadline: the clock may move on between reading the timers and waiting.
    WaitDeadline deadline(WaitDeadline::At{timerDue});
    if (deadline.Expired())
        return;
    pollfd entries[3] = {
        {queue.Wake.Descriptor(), POLLIN, 0}, {descriptor, POLLIN, 0}, {deadline.WakeDescriptor(), POLLIN, 0}};
    // A signal only restarts the wait, with the timeout asked for afresh. Any other return ends
    // it, without saying which source was ready.
    while (poll(entries, 3, deadline.PollTimeout()) < 0 && errno == EINTR)
    {
    }
}

// One retrieval; waits only when `wait`.
bool Retrieve(MSG* message, const MessageFilter& filter, UINT removeFlags, bool wait)
{
    // The reference outlives the temporary pointer because the thread's holder keeps the queue
    // until the thread ends.
    ThreadQueue& queue = *CurrentThreadQueue();
    WindowMessageLayer* windows = Windows();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    for (;;)
    {
        // Cleared before the look, not after: a post that arrives during the look sets it again
        // and ends the next wait at once, where a later clear could lose that wake-up.
        queue.Wake.TryConsume();
        if (windows)
            windows->Prepare();
        // The short-circuit is the order of retrieval: posted messages, input, WM_QUIT, then
        // painting and timers, each tried only when those before it gave nothing.
        bool found =
            TakePosted(queue, filter, message, remove) || (windows && windows->TakeInput(filter, message, remove)) ||
            TakeQuit(queue, filter, message, remove) || (windows && windows->TakeAfterQuit(filter, message, remove));
        if (found)
        {
            queue.Last = *message;
            return true;
        }
        if (!wait)
            return false;
        WaitForWork(queue, filter);
    }
}

// Null and (HWND)-1 name no window and pass. Without a window layer no other handle can be valid,
// so the error is set here; otherwise the layer sets it.
bool ValidFilterWindow(HWND window)
{
    MessageFilter filter{window, 0, 0};
    if (filter.TakesThreadMessages())
        return true;
    if (Windows())
        return Windows()->IsOwnWindow(window);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}
}

namespace Platform
{
std::mutex& ThreadQueueLock()
{
    return TheQueues().Lock;
}

std::shared_ptr<ThreadQueue> CurrentThreadQueue()
{
    if (!holder.Queue)
    {
        auto queue = std::make_shared<ThreadQueue>();
        // Set before the queue enters the map, where other threads can find it.
        queue->ThreadId = GetCurrentThreadId();
        std::lock_guard<std::mutex> guard(ThreadQueueLock());
        TheQueues().ByThread[queue->ThreadId] = queue;
        holder.Queue = queue;
    }
    return holder.Queue;
}

std::shared_ptr<ThreadQueue> FindThreadQueue(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(ThreadQueueLock());
    auto found = TheQueues().ByThread.find(threadId);
    if (found == TheQueues().ByThread.end())
        return nullptr;
    auto queue = found->second.lock();
    // A poster's pointer can keep the queue of an ended thread in existence, so a successful
    // lock() alone does not prove that the thread lives.
    return queue && queue->Alive ? queue : nullptr;
}

MSG MakeMessageLocked(const ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG made{};
    made.hwnd = window;
    made.message = message;
    made.wParam = wParam;
    made.lParam = lParam;
    made.time = timeGetTime();
    made.pt = queue.LastPointer;
    return made;
}

bool PostToQueue(ThreadQueue& queue, const MSG& message)
{
    {
        std::lock_guard<std::mutex> guard(ThreadQueueLock());
        if (!queue.Alive)
            return false;
        queue.Posted.push_back(message);
    }
    // After the append, so that the woken thread finds the message, and outside the lock, so that
    // it does not wake only to block on it.
    queue.Wake.Set();
    return true;
}

void SetWindowMessageLayer(WindowMessageLayer* layer)
{
    TheQueues().Windows = layer;
}
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A thread may post to itself before any other message call, since its queue is made here;
    // another thread must already have one.
    auto queue = threadId == GetCurrentThreadId() ? CurrentThreadQueue() : FindThreadQueue(threadId);
    if (!queue)
    {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    MSG made;
    {
        // Released before PostToQueue, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(ThreadQueueLock());
        made = MakeMessageLocked(*queue, nullptr, message, wParam, lParam);
    }
    // The thread may have ended since its queue was found, so this failure gives the same error as
    // an unknown id.
    if (!PostToQueue(*queue, made))
    {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    ThreadQueue& queue = *CurrentThreadQueue();
    {
        std::lock_guard<std::mutex> guard(ThreadQueueLock());
        queue.QuitPosted = true;
        queue.QuitCode = exitCode;
    }
    queue.Wake.Set();
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    if (!message || !ValidFilterWindow(window))
        return -1;
    // The result needs no test: a waiting Retrieve returns only with a message.
    Retrieve(message, {window, filterMin, filterMax}, PM_REMOVE, true);
    // Goes by the number, so a WM_QUIT sent with PostThreadMessageW gives FALSE too.
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!message || !ValidFilterWindow(window))
        return FALSE;
    return Retrieve(message, {window, filterMin, filterMax}, removeFlags, false) ? TRUE : FALSE;
}

BOOL WaitMessage()
{
    ThreadQueue& queue = *CurrentThreadQueue();
    MSG ignored;
    // The look below overwrites Last even though it removes nothing; putting it back keeps
    // GetMessageTime and GetMessagePos on the message really retrieved.
    MSG last = queue.Last;
    bool waiting = !Retrieve(&ignored, {nullptr, 0, 0}, PM_NOREMOVE, false);
    queue.Last = last;
    // A post that arrives between the look and this wait has set Wake, so the wait returns at
    // once.
    if (waiting)
        WaitForWork(queue, {nullptr, 0, 0});
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    if (!message || !Windows())
        return 0;
    return Windows()->Dispatch(*message);
}

LONG GetMessageTime()
{
    return static_cast<LONG>(CurrentThreadQueue()->Last.time);
}

DWORD GetMessagePos()
{
    const POINT& point = CurrentThreadQueue()->Last.pt;
    // x goes in the low word and y in the high one; the masks keep a negative coordinate's sign
    // bits in its own half, so x 100 and y -1 give 0xFFFF0064.
    return (static_cast<DWORD>(point.x) & 0xFFFF) | ((static_cast<DWORD>(point.y) & 0xFFFF) << 16);
}
