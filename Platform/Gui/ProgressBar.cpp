/*
 * Keeps each progress bar's range, position and step in one table keyed by window handle, and
 * paints from that table. Creation adds an entry and destruction removes it. In between, messages
 * that change a bar go through one helper, which edits the entry under the lock, wakes waiting
 * tests and asks for a repaint. Painting and queries work on a copy, so the lock is not held while
 * drawing. The test hooks read the same table from other threads.
 */
#include "Platform/Gui/ProgressBar.h"

#include "Platform/Gui/DibBits.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/GuiErrors.h"
#include "Platform/Gui/WindowGeometry.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace
{
constexpr uint32_t kChannelColor = 0xFFE6E6E6;
constexpr uint32_t kBarColor = 0xFF06B025;

// The state of every bar of the process, shared with the test hooks.
std::mutex barsLock;
std::condition_variable barsChanged;
std::map<HWND, Platform::ProgressBarState> bars; // guarded by barsLock

// Runs `change` on the bar's state and wakes the waiting tests; its result, or 0 for a window
// that has no state.
template <typename Change>
LRESULT ChangeBar(HWND window, Change change)
{
    // The lock covers only the lookup and the change. It is released before the window call below,
    // because barsLock is not recursive and Paint takes it again through StateOf.
    LRESULT result = 0;
    {
        std::lock_guard<std::mutex> guard(barsLock);
        auto found = bars.find(window);
        if (found == bars.end())
            return 0;
        result = change(found->second);
    }
    barsChanged.notify_all();
    InvalidateRect(window, nullptr, FALSE);
    return result;
}

// A window without an entry yields the default state, so the queries then answer range 0 to 100,
// position 0 and step 10.
Platform::ProgressBarState StateOf(HWND window)
{
    std::lock_guard<std::mutex> guard(barsLock);
    auto found = bars.find(window);
    return found == bars.end() ? Platform::ProgressBarState{} : found->second;
}

// The low end is applied last, so it wins if Low is above High.
int Clamp(int position, const Platform::ProgressBarState& bar)
{
    return std::max(bar.Low, std::min(bar.High, position));
}

void Paint(HWND window)
{
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    int width = client.right, height = client.bottom;
    if (context && width > 0 && height > 0)
    {
        Platform::ProgressBarState bar = StateOf(window);
        int span = bar.High - bar.Low;
        // Position 50 in a range of 0 to 200 on a bar 300 wide fills 50 * 300 / 200 = 75 columns,
        // rounded down. The product is taken in 64 bits since a span of 65535 times a large width
        // can pass the int limit. An empty range fills nothing and avoids dividing by zero.
        int filled = span > 0 ? static_cast<int>(static_cast<int64_t>(bar.Position - bar.Low) * width / span) : 0;
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] = x < filled ? kBarColor : kChannelColor;
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down, matching the row order of `pixels`. At 32
        // bits a pixel the rows need no padding.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBitsToDevice(context, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    }
    EndPaint(window, &paint);
}

LRESULT ProgressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    using Platform::ProgressBarState;
    switch (message)
    {
    case WM_CREATE:
    {
        std::lock_guard<std::mutex> guard(barsLock);
        // Assigning, not just inserting, gives a reused handle value a fresh state.
        bars[window] = {};
        return 0;
    }
    case WM_NCDESTROY:
    {
        {
            std::lock_guard<std::mutex> guard(barsLock);
            bars.erase(window);
        }
        // Wakes tests waiting for this very bar, which then see that its entry is gone.
        barsChanged.notify_all();
        break;
    }
    case WM_PAINT:
        Paint(window);
        return 0;
    case PBM_SETRANGE:
        return ChangeBar(window, [&](ProgressBarState& bar) {
            LRESULT previous = MAKELRESULT(bar.Low, bar.High);
            bar.Low = LOWORD(lParam);
            bar.High = HIWORD(lParam);
            // Clamped only after both ends are set: position 80 becomes 50 when the range shrinks
            // to 0 to 50.
            bar.Position = Clamp(bar.Position, bar);
            return previous;
        });
    case PBM_SETPOS:
        return ChangeBar(window, [&](ProgressBarState& bar) {
            LRESULT previous = bar.Position;
            bar.Position = Clamp(static_cast<int>(wParam), bar);
            // Counts the message even when the position stays the same; range and step changes are
            // not counted.
            ++bar.Moves;
            return previous;
        });
    case PBM_SETSTEP:
        return ChangeBar(window, [&](ProgressBarState& bar) {
            LRESULT previous = bar.Step;
            bar.Step = static_cast<int>(wParam);
            return previous;
        });
    case PBM_STEPIT:
        return ChangeBar(window, [&](ProgressBarState& bar) {
            LRESULT previous = bar.Position;
            bar.Position += bar.Step;
            // The overshoot is dropped: with range 0 to 100 and step 10, 95 goes to 0, while 90
            // goes to 100 and stays there until the next step. A negative step wraps from 5 to
            // 100.
            if (bar.Position > bar.High)
                bar.Position = bar.Low;
            else if (bar.Position < bar.Low)
                bar.Position = bar.High;
            ++bar.Moves;
            return previous;
        });
    case PBM_GETRANGE:
        return wParam ? StateOf(window).Low : StateOf(window).High;
    case PBM_GETPOS:
        return StateOf(window).Position;
    case PBM_GETSTEP:
        return StateOf(window).Step;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes)
{
    if (!classes || classes->dwSize != sizeof(INITCOMMONCONTROLSEX))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (classes->dwICC & ICC_PROGRESS_CLASS)
    {
        WNDCLASSEXW progress{};
        progress.cbSize = sizeof progress;
        progress.style = CS_HREDRAW | CS_VREDRAW;
        progress.lpfnWndProc = ProgressProcedure;
        progress.lpszClassName = PROGRESS_CLASSW;
        // An existing class counts as success, which lets callers repeat the call.
        if (!RegisterClassExW(&progress) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return FALSE;
    }
    return TRUE;
}

namespace Platform
{
bool ReadProgressBar(HWND bar, ProgressBarState& state)
{
    std::lock_guard<std::mutex> guard(barsLock);
    auto found = bars.find(bar);
    if (found == bars.end())
        return false;
    state = found->second;
    return true;
}

HWND WaitForProgressBarMoves(HWND bar, unsigned moves)
{
    HWND found = nullptr;
    // Runs with barsLock held. It also ends the wait when a named bar has no entry, leaving
    // `found` null; with a null `bar` an empty table keeps waiting.
    auto reached = [&] {
        for (const auto& [window, state] : bars)
            if ((!bar || window == bar) && state.Moves >= moves)
            {
                found = window;
                return true;
            }
        return bar && !bars.count(bar);
    };
    std::unique_lock<std::mutex> guard(barsLock);
    barsChanged.wait_for(guard, std::chrono::seconds(10), reached);
    return found;
}
}
