// Queues across threads: posting to another thread, SendMessage from another thread, two
// threads sending to each other, and a GUI thread waiting on the virtual clock.
#include "Platform/Core/Threads.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowCreation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace
{
// Runs window messages between threads. Windows from MakeWindow share one class and Procedure,
// whose private messages answer a sum, a forwarded send or a thread id, or add to a shared
// counter, so a test can tell where and how a message was handled. GuiThread gives a test a second
// thread with its own window and message loop; the last two tests start bare threads instead, as
// they need other behaviour. Window handles come back through promises, so a test waits until the
// other thread has made its window.
constexpr UINT kAdd = WM_USER + 1;     // answers wParam + lParam
constexpr UINT kForward = WM_USER + 2; // sends kAdd to the window in lParam and answers that
constexpr UINT kWhere = WM_USER + 3;   // answers the handling thread's id
constexpr UINT kCount = WM_USER + 4;   // counts itself
// One running total for the process, added to on the GUI thread and read on the test's. Only one
// test may post kCount, as it compares with an exact figure.
std::atomic<int> counted{0};

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case kAdd:
        return static_cast<LRESULT>(wParam) + lParam;
    case kForward:
        return SendMessageW(reinterpret_cast<HWND>(lParam), kAdd, wParam, 1);
    case kWhere:
        return GetCurrentThreadId();
    case kCount:
        ++counted;
        return 0;
    // The timer's id becomes the exit code: timer 33 ends its loop with 33.
    case WM_TIMER:
        PostQuitMessage(static_cast<int>(wParam));
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND MakeWindow()
{
    static std::once_flag once;
    // Windows are made on several threads, but a class name can be registered only once; later
    // callers wait until the registration is done.
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = u"ThreadTestWindow";
        RegisterClassExW(&windowClass);
    });
    return CreateWindowExW(0, u"ThreadTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// A GUI thread with one window, taking messages until WM_QUIT.
class GuiThread
{
public:
    GuiThread()
    {
        std::promise<HWND> made;
        auto window = made.get_future();
        mThread = std::thread([this, &made] {
            // Stored before the window is handed over, so Id() is valid as soon as the constructor
            // returns.
            mId = GetCurrentThreadId();
            made.set_value(MakeWindow());
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
            mExitCode = static_cast<int>(message.wParam);
        });
        Window = window.get();
    }
    ~GuiThread()
    {
        // Not joinable after Join(), so the quit is posted only to a loop still running.
        // Destroying a thread that is still joinable would end the process.
        if (mThread.joinable())
        {
            PostThreadMessageW(mId, WM_QUIT, 0, 0);
            mThread.join();
        }
    }
    int Join()
    {
        mThread.join();
        return mExitCode;
    }

    HWND Window = nullptr;
    DWORD Id() const { return mId; }

private:
    std::thread mThread;
    std::atomic<DWORD> mId{0};
    int mExitCode = -1;
};

TEST(ConcurrentMessagesTest, SendFromAnotherThreadRunsOnTheWindowsThread)
{
    GuiThread gui;
    ASSERT_NE(gui.Window, nullptr);
    EXPECT_EQ(SendMessageW(gui.Window, kAdd, 40, 2), 42);
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(gui.Window, kWhere, 0, 0)), gui.Id());
    EXPECT_NE(gui.Id(), GetCurrentThreadId());
}

// The two sends nest: kForward with 10 makes the GUI thread send kAdd with 10 and 1 back here. The
// 11 can only arrive if the waiting SendMessageW handles sends to its own thread's windows.
TEST(ConcurrentMessagesTest, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    GuiThread gui;
    HWND mine = MakeWindow();
    ASSERT_NE(mine, nullptr);
    // The GUI thread sends back to this thread's window while this thread waits for its answer.
    EXPECT_EQ(SendMessageW(gui.Window, kForward, 10, reinterpret_cast<LPARAM>(mine)), 11);
    DestroyWindow(mine);
}

TEST(ConcurrentMessagesTest, PostsFromManyThreadsAllArrive)
{
    GuiThread gui;
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                PostMessageW(gui.Window, kCount, 0, 0);
        });
    // Joined before the quit is posted, so that all 4 * 200 = 800 posts are ahead of it.
    for (std::thread& poster : posters)
        poster.join();
    // Posted messages keep their order: the quit posted last ends the thread after them all.
    PostThreadMessageW(gui.Id(), WM_QUIT, 9, 0);
    EXPECT_EQ(gui.Join(), 9);
    EXPECT_EQ(counted.load(), kThreads * kEach);
}

TEST(ConcurrentMessagesTest, ASenderIsReleasedWhenTheWindowsThreadEnds)
{
    std::promise<HWND> made;
    std::promise<void> release;
    std::thread owner([&] {
        made.set_value(MakeWindow());
        release.get_future().wait(); // never takes messages, then ends
    });
    HWND window = made.get_future().get();
    auto answer = std::async(std::launch::async, [&] { return SendMessageW(window, kAdd, 1, 1); });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    owner.join();
    // A handled kAdd would have answered 1 + 1 = 2; 0 shows the sender was let go without an
    // answer.
    EXPECT_EQ(answer.get(), 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST(ConcurrentMessagesTest, AWaitingGuiThreadsTimerFiresWhenTheClockIsAdvanced)
{
    // Switched on before the thread starts, so that its timer is counted in virtual time from the
    // beginning.
    Platform::UseVirtualTime();
    std::promise<HWND> made;
    std::atomic<int> exitCode{-1};
    std::thread gui([&] {
        HWND window = MakeWindow();
        SetTimer(window, 33, 33, nullptr);
        made.set_value(window);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        exitCode = static_cast<int>(message.wParam);
    });
    made.get_future().get();
    // The clock moves only once the GUI thread is waiting, so the advance has to wake it rather
    // than merely be noticed on the way in.
    Platform::WaitForVirtualTimeWaiters(1);
    EXPECT_EQ(exitCode.load(), -1);
    Platform::AdvanceVirtualTime(33);
    gui.join();
    EXPECT_EQ(exitCode.load(), 33);
}
}
