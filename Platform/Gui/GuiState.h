#pragma once
// Inside the window substitute: the records behind windows, classes and GUI threads, and the
// one process-wide lock that guards them (the thread queues' lock, ThreadQueues.h). Window procedures, hooks and X calls are never made
// with the lock held. X connections are used only by the thread that owns them.
#include "Platform/Core/ThreadQueues.h"
#include "Platform/Gui/GuiErrors.h"
#include "Platform/Gui/Messages.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/WindowHooks.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Gui
{
struct XConnection;
struct ThreadState;

struct WindowClass
{
    std::u16string Name;
    ATOM Atom = 0;
    UINT Style = 0;
    WNDPROC Procedure = nullptr;
    HINSTANCE Instance = nullptr;
    HCURSOR Cursor = nullptr;
    HBRUSH Background = nullptr;
    int Windows = 0; // windows of the class that exist
};

struct WindowRecord
{
    HWND Handle = nullptr;
    std::shared_ptr<ThreadState> Thread;
    std::shared_ptr<WindowClass> Class;
    WNDPROC Procedure = nullptr;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    HWND Parent = nullptr; // children only
    HWND Owner = nullptr;  // top-level windows only
    bool MessageOnly = false;
    std::u16string Title;
    LONG_PTR UserData = 0;
    LONG_PTR Id = 0;
    HINSTANCE Instance = nullptr;
    RECT Client{};              // a top-level window's in screen coordinates, a child's in its parent's client area
    RECT Frame{};               // widths of the frame around the client area (tests only)
    WPARAM SizeState = 0;       // SIZE_RESTORED, SIZE_MINIMIZED or SIZE_MAXIMIZED
    RECT NormalWindow{};        // the window rectangle to restore to, while minimised or maximised
    RECT Update{};              // bounding rectangle of the update region, client coordinates
    bool UpdatePending = false; // Update is not empty
    bool ErasePending = false;
    unsigned long XWindow = 0; // 0: no X window
    bool XReparented = false;  // a window manager put the X window into a frame of its own
    bool Destroying = false;
    std::vector<HWND> Children;     // topmost first
    HICON Icons[2] = {};            // ICON_SMALL, ICON_BIG
    HWND LastActivePopup = nullptr; // of a top-level window: the last window it owns that was active
};

// A message sent from one thread to a window of another, until the receiver has handled it.
struct SentMessage
{
    HWND Window = nullptr;
    UINT Message = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
    bool Done = false;
    std::shared_ptr<ThreadState> Sender;
    std::function<LRESULT()> Task; // run in place of the window procedure when set
};

// One X event turned into input, kept raw until the thread takes it out of its queue: the
// message it becomes depends on the key state, focus, capture and activation at that moment.
struct InputEvent
{
    enum Kind
    {
        Button,
        Motion,
        Key,
        CloseRequest
    } Type;
    HWND Window = nullptr; // the window the X event went to
    int XButton = 0;       // X button: 1 left, 2 middle, 3 right, 4-7 wheel, 8-9 extra
    bool Press = false;
    POINT Client{}; // in Window's client area
    POINT Screen{};
    int VirtualKey = 0;
    int ScanCode = 0;
    bool Extended = false;
    std::u16string Characters; // what the key types, for TranslateMessage
    DWORD Time = 0;
};

struct Timer
{
    HWND Window;
    UINT_PTR Id;
    UINT Elapse;
    TIMERPROC Procedure;
    int64_t Due; // on the wait clock
};

struct ThreadState
{
    DWORD ThreadId = 0;
    // The thread's message queue: posted messages, WM_QUIT, the wake-up, whether the thread
    // still lives (Alive, guarded by the lock) and the cursor position it last saw.
    std::shared_ptr<ThreadQueue> Queue;

    // Guarded by the lock.
    std::deque<InputEvent> Input;
    std::deque<std::shared_ptr<SentMessage>> Sent;
    std::vector<Timer> Timers;
    UINT_PTR NextTimerId = 1;
    HWND Active = nullptr;
    HWND Focus = nullptr;
    HWND Capture = nullptr;
    bool DeactivateRequested = false; // another thread's window became the foreground window
    std::vector<HWND> Windows;        // in creation order

    // The owning thread's alone.
    std::unique_ptr<XConnection> X;
    bool XOpenTried = false;
    unsigned long OwnFocusSerial = 0; // the request of our last own move of the X input focus
    std::string DisplayName;
    BYTE Keys[256] = {};
    bool AltCombination = false; // a key went down while Alt was held
    MSG LastKeyDown{};           // the last key-down taken from X input, and what it types
    std::u16string LastKeyCharacters;
    UINT LastClickMessage = 0;
    HWND LastClickWindow = nullptr;
    DWORD LastClickTime = 0;
    POINT LastClickPoint{};
    std::vector<std::pair<HHOOK, HOOKPROC>> CbtHooks;
    HCURSOR Cursor = nullptr;
};

std::mutex& Lock();

// The calling thread's state, made on first use.
ThreadState& CurrentThread();
std::shared_ptr<ThreadState> CurrentThreadShared();
// Null when the thread has no queue (or has ended).
std::shared_ptr<ThreadState> FindThread(DWORD threadId);

// With the lock held.
std::shared_ptr<WindowRecord> FindWindowLocked(HWND window);
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name);
HWND NewWindowHandleLocked();
void AddWindowLocked(const std::shared_ptr<WindowRecord>& window);
void RemoveWindowLocked(HWND window);
// Top-level windows, topmost first.
std::vector<HWND>& ZOrderLocked();
void RaiseLocked(HWND window);
std::unordered_map<uintptr_t, std::shared_ptr<WindowRecord>>& WindowsLocked();
std::unordered_map<std::u16string, std::shared_ptr<WindowClass>>& ClassesLocked();
HWND& ForegroundLocked();

// Without the lock.
std::shared_ptr<WindowRecord> RecordOf(HWND window);
// The record of a window of the calling thread; null (last error set) otherwise.
std::shared_ptr<WindowRecord> OwnWindow(HWND window);
// The top-level window at the root of the window's parents (itself for a top-level one).
HWND RootOf(HWND window);
// Calls the window's procedure on this thread; 0 for a window that is gone.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window's client area's origin in screen coordinates.
POINT ClientOrigin(HWND window);
POINT ClientOriginLocked(HWND window);
// Wakes the thread's wait for messages.
void WakeThread(ThreadState& thread);

// Ends the calling thread's GUI life: its windows go without messages, senders waiting on it
// get 0, its X connection closes. Called once as the thread ends.
void EndThread(ThreadState& thread);
}
