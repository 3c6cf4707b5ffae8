#include "Platform/Gui/Capture.h"

#include "Platform/Gui/WindowParts.h"

using namespace Platform::Gui;

namespace
{
// The capture moves to `window` (or none); the window losing it is told who has it now.
HWND MoveCapture(ThreadState& thread, HWND window)
{
    HWND previous;
    {
        std::lock_guard<std::mutex> guard(Lock());
        previous = thread.Capture;
        thread.Capture = window;
    }
    if (previous && previous != window)
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}
}

HWND SetCapture(HWND window)
{
    if (!OwnWindow(window))
        return nullptr;
    return MoveCapture(CurrentThread(), window);
}

BOOL ReleaseCapture()
{
    MoveCapture(CurrentThread(), nullptr);
    return TRUE;
}

HWND GetCapture()
{
    ThreadState& thread = CurrentThread();
    std::lock_guard<std::mutex> guard(Lock());
    return thread.Capture;
}
