/*
 * Holds the process-wide tables of windows, classes and threads with the stacking order and
 * foreground window, and creates each thread's GUI state on first use. Lock() guards them:
 * functions ending in Locked expect the caller to hold it, while those such as RecordOf, RootOf
 * and CallProcedure take it themselves and must be called without it. Windows enter through
 * AddWindowLocked and leave through RemoveWindowLocked, which also clears what refers to them.
 * EndThread runs when a thread with GUI state ends and takes down its windows, waiting messages
 * and connection.
 */
#include "Platform/Gui/GuiState.h"

#include "Platform/Core/Threads.h"
#include "Platform/Gui/RemoteWindows.h"
#include "Platform/Gui/XConnection.h"
#include "Platform/Text/WideChar.h"

namespace Platform::Gui
{
namespace
{
// Everything the lock guards. Never destroyed, so that threads ending while the process exits
// still find it.
struct Process
{
    // Shared ownership lets a caller go on using a record it has looked up after another thread
    // removes the window from the table.
    std::unordered_map<uintptr_t, std::shared_ptr<WindowRecord>> Windows;
    // FindClassLocked looks names up in lower case, so entries have to be stored under lower-case
    // keys.
    std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> Classes;
    // Weak, so that the table does not keep the state of an ended thread alive.
    std::unordered_map<DWORD, std::weak_ptr<ThreadState>> Threads;
    // Top-level windows from top to bottom; children and message-only windows are not in it.
    std::vector<HWND> ZOrder;
    HWND Foreground = nullptr;
    // Stepped before use, so the first handle given out is 0x10014.
    uintptr_t NextHandle = 0x10010;
};

Process& TheProcess()
{
    static Process* process = new Process;
    return *process;
}

// Ends the thread's GUI life when the thread ends.
struct ThreadHolder
{
    std::shared_ptr<ThreadState> State;
    ~ThreadHolder()
    {
        // Empty for a thread that never asked for its GUI state.
        if (State)
            EndThread(*State);
    }
};

thread_local ThreadHolder holder;
}

std::mutex& Lock()
{
    // The same lock as the message queues', so that window tables and posted messages can be
    // changed together, as RemoveWindowLocked does.
    return ThreadQueueLock();
}

std::shared_ptr<ThreadState> CurrentThreadShared()
{
    // The holder belongs to this thread alone and is tested without the lock; only entering the
    // state in the shared table needs it.
    if (!holder.State)
    {
        auto state = std::make_shared<ThreadState>();
        state->Queue = CurrentThreadQueue();
        state->ThreadId = state->Queue->ThreadId;
        std::lock_guard<std::mutex> guard(Lock());
        TheProcess().Threads[state->ThreadId] = state;
        holder.State = state;
    }
    return holder.State;
}

ThreadState& CurrentThread()
{
    return *CurrentThreadShared();
}

std::shared_ptr<ThreadState> FindThread(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto found = TheProcess().Threads.find(threadId);
    if (found == TheProcess().Threads.end())
        return nullptr;
    auto state = found->second.lock();
    // The state can outlive its thread while others hold it, so the queue's Alive flag is checked
    // too.
    return state && state->Queue->Alive ? state : nullptr;
}

std::shared_ptr<WindowRecord> FindWindowLocked(HWND window)
{
    auto& windows = TheProcess().Windows;
    auto found = windows.find(reinterpret_cast<uintptr_t>(window));
    return found == windows.end() ? nullptr : found->second;
}

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name)
{
    auto& classes = TheProcess().Classes;
    if (!name)
        return nullptr;
    if (IS_INTRESOURCE(name))
    {
        // A small integer in place of a name is a class atom; the table is keyed by name, so atoms
        // are searched for one by one.
        auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& entry : classes)
            if (entry.second->Atom == atom)
                return entry.second;
        return nullptr;
    }
    std::u16string key;
    for (const WCHAR* c = name; *c; ++c)
        key.push_back(towlower(*c));
    auto found = classes.find(key);
    return found == classes.end() ? nullptr : found->second;
}

HWND NewWindowHandleLocked()
{
    Process& process = TheProcess();
    // Handles still in use are skipped, so no two windows in the table share one.
    do
        process.NextHandle += 4;
    while (process.Windows.count(process.NextHandle));
    return reinterpret_cast<HWND>(process.NextHandle);
}

void AddWindowLocked(const std::shared_ptr<WindowRecord>& window)
{
    Process& process = TheProcess();
    process.Windows[reinterpret_cast<uintptr_t>(window->Handle)] = window;
    window->Thread->Windows.push_back(window->Handle);
    ++window->Class->Windows;
    if (window->Parent)
    {
        // New windows go to the front, which is the top: a child among its siblings, a top-level
        // window in the stacking order.
        if (auto parent = FindWindowLocked(window->Parent))
            parent->Children.insert(parent->Children.begin(), window->Handle);
    }
    else if (!window->MessageOnly)
        process.ZOrder.insert(process.ZOrder.begin(), window->Handle);
}

void RemoveWindowLocked(HWND handle)
{
    Process& process = TheProcess();
    auto window = FindWindowLocked(handle);
    if (!window)
        return;
    // Each of these lists holds a handle at most once, so the search ends at the first match.
    auto erase = [handle](std::vector<HWND>& list) {
        for (auto i = list.begin(); i != list.end(); ++i)
            if (*i == handle)
            {
                list.erase(i);
                return;
            }
    };
    erase(process.ZOrder);
    erase(window->Thread->Windows);
    if (auto parent = FindWindowLocked(window->Parent))
        erase(parent->Children);
    ThreadState& thread = *window->Thread;
    // erase returns the element after the removed one, so the iterator steps on only when nothing
    // was erased.
    for (auto i = thread.Timers.begin(); i != thread.Timers.end();)
        i = i->Window == handle ? thread.Timers.erase(i) : i + 1;
    // Posted messages and input still waiting for the window go with it, so the thread does not
    // receive them for a handle that no longer exists.
    auto& posted = thread.Queue->Posted;
    for (auto i = posted.begin(); i != posted.end();)
        i = i->hwnd == handle ? posted.erase(i) : i + 1;
    for (auto i = thread.Input.begin(); i != thread.Input.end();)
        i = i->Window == handle ? thread.Input.erase(i) : i + 1;
    if (thread.Active == handle)
        thread.Active = nullptr;
    if (thread.Focus == handle)
        thread.Focus = nullptr;
    if (thread.Capture == handle)
        thread.Capture = nullptr;
    if (process.Foreground == handle)
        process.Foreground = nullptr;
    // The count rises in AddWindowLocked and has to fall exactly once for each window. The local
    // shared pointer keeps the record usable until the end of the function.
    --window->Class->Windows;
    if (!window->Parent && !window->MessageOnly)
        WindowOfClassGoneLocked(window->Class->Name);
    process.Windows.erase(reinterpret_cast<uintptr_t>(handle));
}

// The reference leads into the shared tables, so it may be used only while the caller holds the
// lock.
std::vector<HWND>& ZOrderLocked()
{
    return TheProcess().ZOrder;
}

void RaiseLocked(HWND window)
{
    auto& order = TheProcess().ZOrder;
    for (auto i = order.begin(); i != order.end(); ++i)
        if (*i == window)
        {
            order.erase(i);
            order.insert(order.begin(), window);
            return;
        }
}

std::unordered_map<uintptr_t, std::shared_ptr<WindowRecord>>& WindowsLocked()
{
    return TheProcess().Windows;
}

std::unordered_map<std::u16string, std::shared_ptr<WindowClass>>& ClassesLocked()
{
    return TheProcess().Classes;
}

HWND& ForegroundLocked()
{
    return TheProcess().Foreground;
}

std::shared_ptr<WindowRecord> RecordOf(HWND window)
{
    std::lock_guard<std::mutex> guard(Lock());
    return FindWindowLocked(window);
}

std::shared_ptr<WindowRecord> OwnWindow(HWND handle)
{
    // RecordOf has released the lock before CurrentThread is called, which takes it itself on a
    // thread's first use.
    auto window = RecordOf(handle);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (window->Thread.get() != &CurrentThread())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return window;
}

HWND RootOf(HWND handle)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    // A parent missing from the table ends the climb, and the last window found counts as the
    // root. An unknown handle gives null.
    while (window && window->Parent)
    {
        auto parent = FindWindowLocked(window->Parent);
        if (!parent)
            break;
        window = parent;
    }
    return window ? window->Handle : nullptr;
}

LRESULT CallProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure is copied under the lock and called without it, since it may call functions
    // that take the lock, or destroy its own window.
    WNDPROC procedure;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto window = FindWindowLocked(handle);
        if (!window)
            return 0;
        procedure = window->Procedure;
    }
    return procedure ? procedure(handle, message, wParam, lParam) : 0;
}

POINT ClientOrigin(HWND handle)
{
    std::lock_guard<std::mutex> guard(Lock());
    return ClientOriginLocked(handle);
}

POINT ClientOriginLocked(HWND handle)
{
    POINT origin{0, 0};
    // Each Client corner counts from the parent's client area, so the sum is in screen
    // coordinates: a child at (10, 20) in a window at (100, 50) gives (110, 70). An unknown handle
    // gives (0, 0).
    for (auto window = FindWindowLocked(handle); window; window = FindWindowLocked(window->Parent))
    {
        origin.x += window->Client.left;
        origin.y += window->Client.top;
        if (!window->Parent)
            break;
    }
    return origin;
}

void WakeThread(ThreadState& thread)
{
    thread.Queue->Wake.Set();
}

void EndThread(ThreadState& thread)
{
    // Both lists are filled under the lock and used after it is released, for waking the senders
    // and closing the connection.
    std::vector<std::shared_ptr<SentMessage>> abandoned;
    std::vector<unsigned long> xWindows;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // From here on FindThread no longer hands this thread out.
        thread.Queue->Alive = false;
        abandoned.assign(thread.Sent.begin(), thread.Sent.end());
        thread.Sent.clear();
        // Marked done without a reply, so that the senders woken below find their messages
        // finished instead of waiting for a thread that has ended.
        for (auto& sent : abandoned)
            sent->Done = true;
        // A copy, because RemoveWindowLocked erases from thread.Windows during the loop.
        std::vector<HWND> windows = thread.Windows;
        for (HWND handle : windows)
        {
            auto window = FindWindowLocked(handle);
            // The X id has to be read before the record leaves the table. Only top-level windows
            // are listed, as the X server destroys subwindows with their parent.
            if (window && !window->Parent && window->XWindow)
                xWindows.push_back(window->XWindow);
            RemoveWindowLocked(handle);
        }
        TheProcess().Threads.erase(thread.ThreadId);
    }
    for (auto& sent : abandoned)
        WakeThread(*sent->Sender);
    CloseConnection(thread, xWindows);
}
}
