// Window messages in the threads' queues: posting and sending to windows, and the window
// layer that adds sent messages, X input, painting and timers to every retrieval.
#include "Platform/Core/Threads.h"
#include "Platform/Gui/QueueParts.h"
#include "Platform/Gui/RemoteWindows.h"

#include <poll.h>

#include <cerrno>

using namespace Platform::Gui;

namespace
{
// Holds no fields: what a call needs comes from its arguments or the calling thread's ThreadState,
// so one object serves all threads.
class WindowLayer final : public Platform::WindowMessageLayer
{
public:
    void Prepare() override
    {
        ThreadState& thread = CurrentThread();
        HandleSentMessages(thread);
        HandleDeactivationRequest(thread);
        ReadXEvents(thread);
    }

    bool IsOwnWindow(HWND window) override { return OwnWindow(window) != nullptr; }

    bool TakesWindowLocked(const MessageFilter& filter, HWND window) override
    {
        return Platform::Gui::TakesWindowLocked(filter, window);
    }

    bool TakeInput(const MessageFilter& filter, MSG* message, bool remove) override
    {
        return Platform::Gui::TakeInput(CurrentThread(), filter, message, remove);
    }

    bool TakeAfterQuit(const MessageFilter& filter, MSG* message, bool remove) override
    {
        ThreadState& thread = CurrentThread();
        // Timers are looked at only when no paint is taken. TakePaint is not given the remove
        // flag, so peeking and removing calls treat a paint alike.
        return TakePaint(thread, filter, message) || TakeTimer(thread, filter, message, remove);
    }

    bool PrepareWait(const MessageFilter& filter, int* descriptor, int64_t* timerDue) override
    {
        ThreadState& thread = CurrentThread();
        HandleSentMessages(thread);
        // Checked before the descriptor is handed out, so the thread does not go to sleep with
        // input at hand. On false neither output has been written.
        if (XEventsWaiting(thread))
            return false;
        *timerDue = NextTimerDue(thread, filter);
        *descriptor = XDescriptor(thread);
        return true;
    }

    LRESULT Dispatch(const MSG& message) override { return DispatchWindowMessage(message); }
};

WindowLayer layer;

// The thread queues hand window messages to this library from the moment it is loaded.
const bool layerSet = (Platform::SetWindowMessageLayer(&layer), true);
}

namespace Platform::Gui
{
// The caller holds Lock(), as for FindWindowLocked. A window matches its own filter and that of
// each ancestor: with filter A and window C, child of B, child of A, the walk goes C, B, A and
// answers true. A window without a record gives false.
bool TakesWindowLocked(const MessageFilter& filter, HWND window)
{
    if (!filter.Window)
        return true;
    if (filter.Window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
        return window == nullptr;
    for (auto record = FindWindowLocked(window); record; record = FindWindowLocked(record->Parent))
        if (record->Handle == filter.Window)
            return true;
    return false;
}

// Runs waiting messages in order of arrival, including those that arrive meanwhile, since the
// queue is looked at again after each. An entry is removed before it runs, so a procedure that
// itself retrieves messages cannot run it twice.
void HandleSentMessages(ThreadState& thread)
{
    for (;;)
    {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> guard(Lock());
            if (thread.Sent.empty())
                return;
            sent = thread.Sent.front();
            thread.Sent.pop_front();
        }
        // Runs without the lock: the procedure may post or send, which takes the same
        // non-recursive mutex.
        LRESULT result =
            sent->Task ? sent->Task() : CallProcedure(sent->Window, sent->Message, sent->WParam, sent->LParam);
        {
            std::lock_guard<std::mutex> guard(Lock());
            // Written under the lock the sender reads with, so Done is never seen without its
            // result. The wake must follow, or the sender could look too early and sleep on.
            sent->Result = result;
            sent->Done = true;
        }
        WakeThread(*sent->Sender);
    }
}
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    std::shared_ptr<ThreadState> thread;
    MSG made;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto record = FindWindowLocked(window);
        if (!record)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Keeps the thread's state alive for the post below, which runs after the lock is
        // released, when the window may already be gone.
        thread = record->Thread;
        made = Platform::MakeMessageLocked(*thread->Queue, window, message, wParam, lParam);
    }
    return Platform::PostToQueue(*thread->Queue, made) ? TRUE : FALSE;
}

namespace
{
// Hands the message to the thread of the window's record and handles the messages sent to this
// thread until it is done.
LRESULT SendToOtherThread(const std::shared_ptr<WindowRecord>& record, const std::shared_ptr<SentMessage>& sent)
{
    ThreadState& self = CurrentThread();
    sent->Sender = CurrentThreadShared();
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (!record->Thread->Queue->Alive)
            return 0;
        record->Thread->Sent.push_back(sent);
    }
    WakeThread(*record->Thread);
    for (;;)
    {
        // The wake is consumed before the queue and Done are looked at. One that arrives after
        // this line stays pending and ends the poll at once; consuming it after the checks could
        // lose it and leave the thread asleep.
        self.Queue->Wake.TryConsume();
        HandleSentMessages(self);
        {
            std::lock_guard<std::mutex> guard(Lock());
            if (sent->Done)
                return sent->Result;
        }
        pollfd entry{self.Queue->Wake.Descriptor(), POLLIN, 0};
        while (poll(&entry, 1, -1) < 0 && errno == EINTR)
        {
        }
    }
}
}

namespace Platform::Gui
{
LRESULT RunOnWindowThread(HWND window, std::function<LRESULT()> task)
{
    auto record = RecordOf(window);
    if (!record)
        return 0;
    if (record->Thread.get() == &CurrentThread())
        return task();
    auto sent = std::make_shared<SentMessage>();
    sent->Window = window;
    // The number is a placeholder: HandleSentMessages runs Task when it is set and ignores the
    // message fields.
    sent->Message = WM_NULL;
    sent->Task = std::move(task);
    return SendToOtherThread(record, sent);
}
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto record = RecordOf(window);
    if (!record)
    {
        // WM_COPYDATA is the one message passed on to a remote window; a call without an answer
        // gives 0.
        if (message == WM_COPYDATA && IsRemoteWindow(window))
            return CallRemoteWindow(window, RemoteCall::CopyData, 0, wParam,
                                    reinterpret_cast<const COPYDATASTRUCT*>(lParam))
                .value_or(0);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (record->Thread.get() == &CurrentThread())
        return CallProcedure(window, message, wParam, lParam);
    auto sent = std::make_shared<SentMessage>();
    sent->Window = window;
    sent->Message = message;
    sent->WParam = wParam;
    sent->LParam = lParam;
    return SendToOtherThread(record, sent);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}
