/*
 * Copies an image into premultiplied pixels and shows them in a layered window on a second thread,
 * with a progress bar owned by that window. Start prepares the pixels, launches the thread and
 * waits for its ready event. The progress calls post thread messages; the loop in Run hands them
 * to Preview, which passes positions to the window procedure and steps the bar by timer. Stop must
 * join the thread before the object goes away, and the destructor calls it.
 */
#include "ZIZizuzorir/Application/SplashWindow.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/Events.h"
#include "Platform/Core/Handles.h"
#include "Platform/Core/Threads.h"
#include "Platform/Core/Waits.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/GuiErrors.h"
#include "Platform/Gui/LayeredWindows.h"
#include "Platform/Gui/ProgressBar.h"
#include "Platform/Gui/SystemMetrics.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/WindowState.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/PremultipliedPixels.h"

#include <algorithm>
#include <cstring>

namespace VX
{
namespace
{
constexpr LPCWSTR kClassName = u"SplashWnd";
constexpr DWORD kStartTimeout = 5000;
constexpr int kStepsPerSecond = 1000 / static_cast<int>(LSplashWindow::kAnimationPeriod);

// The image of that size centred in the primary monitor's work area.
RECT CentredImageRect(const SIZE& image)
{
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A 400 by 300 image in a 1920 by 1040 work area at 0, 0 gets left 760 and top 370. The work
    // area's own origin counts, as a taskbar can shift it.
    LONG left = work.left + (work.right - work.left - image.cx) / 2;
    LONG top = work.top + (work.bottom - work.top - image.cy) / 2;
    return {left, top, left + image.cx, top + image.cy};
}
}

LSplashWindow::~LSplashWindow()
{
    Stop();
}

void LSplashWindow::SetImage(const RCPtr<LBitmap>& bitmap)
{
    if (!mImage && bitmap && bitmap->GetGdiplusBitmap())
        mImage = bitmap;
}

void LSplashWindow::Start()
{
    if (mThread)
        return;
    // The pixels are copied before the thread exists, so the thread can read them without a lock.
    CopyImagePixels();
    mStopRequested = false;
    mReadyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    mThread = CreateThread(nullptr, 0, RunThread, this, 0, &mThreadId);
    // Without a thread the event is released here, because Stop cleans up only when mThread is
    // set; a later Start can then try again.
    if (!mThread)
    {
        mThreadId = 0;
        CloseHandle(mReadyEvent);
        mReadyEvent = nullptr;
    }
    // A timeout leaves the thread running, and its handles stay open for Stop to join and close.
    if (!mThread || WaitForSingleObject(mReadyEvent, kStartTimeout) != WAIT_OBJECT_0)
        OutputDebugStringA("Error starting SplashThread\n");
}

void LSplashWindow::SetProgress(int position)
{
    if (mThreadId)
        PostThreadMessageW(mThreadId, kSetProgressMessage, static_cast<WPARAM>(position), 0);
}

void LSplashWindow::AnimateProgress(uint16_t start, int end, int seconds)
{
    // The step is divided by the number of steps: a duration below 1 second would divide by 0.
    seconds = std::max(seconds, 1);
    // The two positions share one 32-bit value: 20 to 80 gives 80 * 65536 + 20 = 5242900. The mask
    // drops whatever part of the end exceeds 16 bits.
    WPARAM positions = (static_cast<WPARAM>(static_cast<uint32_t>(end)) << 16 | start) & 0xFFFFFFFF;
    if (mThreadId)
        PostThreadMessageW(mThreadId, kAnimateMessage, positions, seconds);
}

void LSplashWindow::Stop()
{
    if (mThread)
    {
        // The flag ends a thread that has no queue yet to receive WM_QUIT; the thread is joined
        // always, as it uses this object until it ends.
        mStopRequested = true;
        PostThreadMessageW(mThreadId, WM_QUIT, 0, 0);
        WaitForSingleObject(mThread, INFINITE);
        CloseHandle(mThread);
        CloseHandle(mReadyEvent);
        mThread = nullptr;
        mReadyEvent = nullptr;
        mThreadId = 0;
    }
    mTitle = StringW();
}

void LSplashWindow::CopyImagePixels()
{
    mPixels.clear();
    mImageSize = {};
    Gdiplus::Bitmap* image = mImage ? mImage->GetGdiplusBitmap() : nullptr;
    Gdiplus::BitmapData data;
    if (!image || image->LockBits(nullptr, Gdiplus::ImageLockModeRead, image->GetPixelFormat(), &data) != Gdiplus::Ok)
        return;
    mImageSize = {static_cast<LONG>(data.Width), static_cast<LONG>(data.Height)};
    mPixels.resize(static_cast<size_t>(data.Width) * data.Height);
    auto* target = reinterpret_cast<BYTE*>(mPixels.data());
    INT targetStride = static_cast<INT>(data.Width * 4);
    auto* source = static_cast<const BYTE*>(data.Scan0);
    // Pixels already premultiplied are copied row by row, as the target rows are packed while the
    // source rows may be padded. The signed row offset also works for a bottom-up bitmap, whose
    // stride is negative.
    if (data.PixelFormat == Gdiplus::PixelFormat32bppPARGB)
        for (UINT row = 0; row < data.Height; ++row)
            std::memcpy(target + row * targetStride, source + static_cast<ptrdiff_t>(row) * data.Stride,
                        static_cast<size_t>(targetStride));
    else
        Platform::Imaging::PremultiplyRows(source, data.Stride, target, targetStride, static_cast<INT>(data.Width),
                                           static_cast<INT>(data.Height));
    image->UnlockBits(&data);
}

DWORD LSplashWindow::RunThread(LPVOID self)
{
    static_cast<LSplashWindow*>(self)->Run();
    return 0;
}

void LSplashWindow::Run()
{
    if (mPixels.empty())
        return;
    WNDCLASSEXW splashClass{};
    splashClass.cbSize = sizeof splashClass;
    splashClass.style = CS_HREDRAW | CS_VREDRAW;
    splashClass.lpfnWndProc = WindowProcedure;
    splashClass.hCursor = LoadCursorW(nullptr, IDC_APPSTARTING);
    splashClass.lpszClassName = kClassName;
    // The class is not unregistered when the thread ends, so a second run finds it in place and
    // goes on.
    if (!RegisterClassExW(&splashClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    {
        OutputDebugStringA("Unable to register class SplashWnd\n");
        return;
    }
    INITCOMMONCONTROLSEX commonControls{sizeof commonControls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&commonControls);

    mImageRect = CentredImageRect(mImageSize);
    mSplashWindow =
        CreateWindowExW(WS_EX_LAYERED, kClassName, mTitle.GetString(), WS_POPUP | WS_CLIPCHILDREN, mImageRect.left,
                        mImageRect.top, mImageSize.cx, mImageSize.cy, nullptr, nullptr, nullptr, this);
    if (!mSplashWindow)
    {
        OutputDebugStringA("Unable to create SplashWnd\n");
        return;
    }
    ShowWindow(mSplashWindow, SW_SHOWNOACTIVATE);

    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the queue exists from here on
    // Signalled only once the window and the queue exist, so messages posted after a successful
    // wait have a queue to go to.
    SetEvent(mReadyEvent);
    // Stop sets the flag before it posts WM_QUIT. If the post came before the queue existed, the
    // flag is seen here; if it came later, GetMessageW takes the quit message and returns 0.
    if (!mStopRequested)
        while (BOOL got = GetMessageW(&message, nullptr, 0, 0))
        {
            if (got == -1)
                continue;
            // Thread messages have no window, so DispatchMessageW would deliver them nowhere; they
            // must be handled here.
            Preview(message);
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    if (mProgressBar)
        DestroyWindow(mProgressBar);
    DestroyWindow(mSplashWindow);
    mProgressBar = nullptr;
    mSplashWindow = nullptr;
}

void LSplashWindow::Preview(const MSG& message)
{
    if (message.message == WM_TIMER && message.wParam == kAnimationTimer)
    {
        SendMessageW(mProgressBar, PBM_STEPIT, 0, 0);
        if (--mRemainingSteps <= 0)
        {
            KillTimer(mSplashWindow, kAnimationTimer);
            mRemainingSteps = 0;
        }
    }
    else if (message.message == kSetProgressMessage && !message.hwnd)
    {
        KillTimer(mSplashWindow, kAnimationTimer);
        SendMessageW(mSplashWindow, kSetProgressMessage, message.wParam, 0);
    }
    else if (message.message == kAnimateMessage && !message.hwnd)
    {
        int start = LOWORD(message.wParam);
        int end = HIWORD(message.wParam);
        int steps = std::max(static_cast<int>(message.lParam), 1) * kStepsPerSecond;
        // Sent before the step is set, because the first such message creates the bar that
        // PBM_SETSTEP needs.
        SendMessageW(mSplashWindow, kSetProgressMessage, static_cast<WPARAM>(start), 0);
        // From 20 to 80 over 5 seconds there are 5 * 4 = 20 ticks, so each moves the bar by 60 /
        // 20 = 3.
        SendMessageW(mProgressBar, PBM_SETSTEP, static_cast<WPARAM>((end - start) / steps), 0);
        mRemainingSteps = steps;
        // Setting the same timer id on the same window replaces a running timer, so a new
        // animation takes over from the old one.
        SetTimer(mSplashWindow, kAnimationTimer, kAnimationPeriod, nullptr);
    }
}

void LSplashWindow::ShowProgress(int position)
{
    if (!mProgressBar)
    {
        // A 400 pixel wide image gives an inset of 16 and a bar 368 wide, with 4 pixels left below
        // it. The bar is a popup, so it is placed in screen coordinates.
        int inset = mImageSize.cx / 25;
        mProgressBar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_POPUP | WS_VISIBLE, mImageRect.left + inset,
                                       mImageRect.bottom - 20, mImageSize.cx - 2 * inset, 16, mSplashWindow, nullptr,
                                       nullptr, nullptr);
        SendMessageW(mProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    }
    SendMessageW(mProgressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

LRESULT LSplashWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before WM_CREATE has stored the pointer.
    auto* splash = reinterpret_cast<LSplashWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message)
    {
    case WM_CREATE:
    {
        splash = static_cast<LSplashWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(splash));
        RECT at = CentredImageRect(splash->mImageSize);
        POINT position{at.left, at.top};
        if (!UpdateLayeredWindowPixels(window, &position, splash->mImageSize, splash->mPixels.data()))
            OutputDebugStringA("Unable to UpdateLayeredWindow\n");
        break;
    }
    case WM_PAINT:
        // The layered picture stays on the screen without drawing.
        ValidateRect(window, nullptr);
        return 0;
    case kSetProgressMessage:
        if (splash)
        {
            splash->ShowProgress(static_cast<int>(wParam));
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
}
