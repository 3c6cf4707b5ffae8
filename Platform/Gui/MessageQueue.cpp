#include "Platform/Core/Threads.h"
#include "Platform/Core/TimeApi.h"
#include "Platform/Core/WaitDeadline.h"
#include "Platform/Core/Waits.h"
#include "Platform/Gui/QueueParts.h"

#include <poll.h>

#include <cerrno>

using namespace Platform::Gui;

namespace
{
MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, POINT cursor)
{
    MSG made{};
    made.hwnd = window;
    made.message = message;
    made.wParam = wParam;
    made.lParam = lParam;
    made.time = timeGetTime();
    made.pt = cursor;
    return made;
}

bool PostTo(ThreadState& thread, const MSG& message)
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (!thread.Alive)
            return false;
        thread.Posted.push_back(message);
    }
    WakeThread(thread);
    return true;
}

bool TakePosted(ThreadState& thread, const MessageFilter& filter, MSG* message, bool remove)
{
    std::lock_guard<std::mutex> guard(Lock());
    for (auto i = thread.Posted.begin(); i != thread.Posted.end(); ++i)
    {
        if (!filter.TakesNumber(i->message) || !filter.TakesWindowLocked(i->hwnd))
            continue;
        *message = *i;
        if (remove)
            thread.Posted.erase(i);
        return true;
    }
    return false;
}

bool TakeQuit(ThreadState& thread, const MessageFilter& filter, MSG* message, bool remove)
{
    std::lock_guard<std::mutex> guard(Lock());
    if (!thread.QuitPosted || !filter.TakesNumber(WM_QUIT))
        return false;
    *message = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(thread.QuitCode), 0, LastPointerLocked(thread));
    if (remove)
        thread.QuitPosted = false;
    return true;
}

// Sleeps until something may have arrived: a post, a sent message, X input, or the next timer
// the filter takes.
void WaitForWork(ThreadState& thread, const MessageFilter& filter)
{
    HandleSentMessages(thread);
    if (XEventsWaiting(thread))
        return;
    int64_t untilTimer = MillisecondsToNextTimer(thread, filter);
    if (untilTimer == 0)
        return;
    Platform::WaitDeadline deadline(untilTimer < 0 ? INFINITE
                                                   : static_cast<DWORD>(std::min<int64_t>(untilTimer, 0x7FFFFFFF)));
    pollfd entries[3] = {{thread.Wake.Descriptor(), POLLIN, 0},
                         {XDescriptor(thread), POLLIN, 0},
                         {deadline.WakeDescriptor(), POLLIN, 0}};
    while (poll(entries, 3, deadline.PollTimeout()) < 0 && errno == EINTR)
    {
    }
}

// One retrieval; waits only when `wait`.
bool Retrieve(MSG* message, const MessageFilter& filter, UINT removeFlags, bool wait)
{
    ThreadState& thread = CurrentThread();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    for (;;)
    {
        thread.Wake.TryConsume();
        HandleSentMessages(thread);
        HandleDeactivationRequest(thread);
        ReadXEvents(thread);
        bool found = TakePosted(thread, filter, message, remove) || TakeInput(thread, filter, message, remove) ||
                     TakeQuit(thread, filter, message, remove) || TakePaint(thread, filter, message) ||
                     TakeTimer(thread, filter, message, remove);
        if (found)
        {
            thread.Last = *message;
            return true;
        }
        if (!wait)
            return false;
        WaitForWork(thread, filter);
    }
}

bool ValidFilterWindow(HWND window)
{
    if (!window || window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
        return true;
    return OwnWindow(window) != nullptr;
}
}

namespace Platform::Gui
{
bool MessageFilter::TakesWindowLocked(HWND window) const
{
    if (!Window)
        return true;
    if (Window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
        return window == nullptr;
    for (auto record = FindWindowLocked(window); record; record = FindWindowLocked(record->Parent))
        if (record->Handle == Window)
            return true;
    return false;
}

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
        LRESULT result = CallProcedure(sent->Window, sent->Message, sent->WParam, sent->LParam);
        {
            std::lock_guard<std::mutex> guard(Lock());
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
    POINT cursor;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto record = FindWindowLocked(window);
        if (!record)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = record->Thread;
        cursor = LastPointerLocked(*thread);
    }
    return PostTo(*thread, MakeMessage(window, message, wParam, lParam, cursor)) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto thread = threadId == GetCurrentThreadId() ? CurrentThreadShared() : FindThread(threadId);
    if (!thread)
    {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    POINT cursor;
    {
        std::lock_guard<std::mutex> guard(Lock());
        cursor = LastPointerLocked(*thread);
    }
    if (!PostTo(*thread, MakeMessage(nullptr, message, wParam, lParam, cursor)))
    {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto record = RecordOf(window);
    if (!record)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    ThreadState& self = CurrentThread();
    if (record->Thread.get() == &self)
        return CallProcedure(window, message, wParam, lParam);
    auto sent = std::make_shared<SentMessage>();
    sent->Window = window;
    sent->Message = message;
    sent->WParam = wParam;
    sent->LParam = lParam;
    sent->Sender = CurrentThreadShared();
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (!record->Thread->Alive)
            return 0;
        record->Thread->Sent.push_back(sent);
    }
    WakeThread(*record->Thread);
    for (;;)
    {
        self.Wake.TryConsume();
        HandleSentMessages(self);
        {
            std::lock_guard<std::mutex> guard(Lock());
            if (sent->Done)
                return sent->Result;
        }
        pollfd entry{self.Wake.Descriptor(), POLLIN, 0};
        while (poll(&entry, 1, -1) < 0 && errno == EINTR)
        {
        }
    }
}

void PostQuitMessage(int exitCode)
{
    ThreadState& thread = CurrentThread();
    {
        std::lock_guard<std::mutex> guard(Lock());
        thread.QuitPosted = true;
        thread.QuitCode = exitCode;
    }
    WakeThread(thread);
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    if (!message || !ValidFilterWindow(window))
        return -1;
    Retrieve(message, {window, filterMin, filterMax}, PM_REMOVE, true);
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
    ThreadState& thread = CurrentThread();
    MSG ignored;
    MSG last = thread.Last;
    bool waiting = !Retrieve(&ignored, {nullptr, 0, 0}, PM_NOREMOVE, false);
    thread.Last = last;
    if (waiting)
        WaitForWork(thread, {nullptr, 0, 0});
    return TRUE;
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LONG GetMessageTime()
{
    return static_cast<LONG>(CurrentThread().Last.time);
}

DWORD GetMessagePos()
{
    const POINT& point = CurrentThread().Last.pt;
    return static_cast<DWORD>(MAKELPARAM(static_cast<uint32_t>(point.x), static_cast<uint32_t>(point.y)));
}
