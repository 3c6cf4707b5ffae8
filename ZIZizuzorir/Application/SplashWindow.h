#pragma once
// The splash screen: an image with a progress bar, shown while the program starts. It runs on
// a thread of its own, so that it keeps showing and animating while the GUI thread is busy;
// the GUI thread drives it with thread messages. One splash screen at a time.
//
// SetImage, Start, SetProgress, AnimateProgress and Stop are called on the GUI thread; the
// splash window, its progress bar and its timer belong to the splash thread alone.
#include "Platform/Core/Handles.h"
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace VX
{
class LSplashWindow
{
public:
    // Thread messages of the splash thread.
    // wParam: the position, 0 to 100; shows the bar at it and stops a running animation.
    static constexpr UINT kSetProgressMessage = WM_USER + 2;
    // wParam: start position in the low 16 bits, end position in the high 16 bits; lParam: the
    // duration in seconds, at least 1.
    static constexpr UINT kAnimateMessage = WM_USER + 4;
    // The timer of the splash window that steps an animation, and its period.
    static constexpr UINT_PTR kAnimationTimer = 10;
    static constexpr UINT kAnimationPeriod = 250;

    LSplashWindow() = default;
    // Stops the thread.
    ~LSplashWindow();
    LSplashWindow(const LSplashWindow&) = delete;
    LSplashWindow& operator=(const LSplashWindow&) = delete;

    // The image to show, when none is set yet; a second call changes nothing.
    void SetImage(const RCPtr<LBitmap>& bitmap);
    // Starts the splash thread, unless it runs, and waits up to 5000 ms (on the wait clock) for
    // its window; when it is not ready by then, "Error starting SplashThread\n" goes to the
    // debugger output and the caller goes on. Without an image the thread ends at once.
    void Start();
    void SetProgress(int position);
    // Moves the bar from `start` to `end` over `seconds` (at least 1), four steps a second.
    void AnimateProgress(uint16_t start, int end, int seconds);
    // Wakes the thread, waits until it has ended and closes its handles; empties the title.
    void Stop();

    // The splash thread's id; 0 when none runs.
    DWORD GetThreadId() const { return mThreadId; }
    const StringW& GetTitle() const { return mTitle; }

private:
    static DWORD RunThread(LPVOID self);
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The thread: window, message loop, clean-up.
    void Run();
    // The image's premultiplied pixels, for the window; empty without an image.
    void CopyImagePixels();
    // The message loop's handling of a message before it is dispatched.
    void Preview(const MSG& message);
    // The splash window's part of set progress: the bar made on first need, then positioned.
    void ShowProgress(int position);

    HANDLE mThread = nullptr;
    DWORD mThreadId = 0;
    HANDLE mReadyEvent = nullptr;
    RCPtr<LBitmap> mImage;
    StringW mTitle;
    std::atomic<bool> mStopRequested{false};

    // Written before the thread starts, read by it.
    std::vector<uint32_t> mPixels;
    SIZE mImageSize{};

    // The splash thread's.
    HWND mSplashWindow = nullptr;
    HWND mProgressBar = nullptr;
    RECT mImageRect{}; // the image centred in the work area, screen coordinates
    int mRemainingSteps = 0;
};
}
