// The queue of one thread, with message-only windows: no X server is needed.
#include "Platform/Core/TimeApi.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/Threads.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/GuiErrors.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowCreation.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Follows one thread's message queue: order, filters, sends, timers, quitting and window
// destruction. The window procedure notes each call in received, while DispatchAll empties the
// queue and returns the message numbers it took, so a test can compare what was queued with what
// reached the window. Time is virtual, and timers come due only when a test advances the clock.
// SetUp and TearDown must leave queue and class name clear, since the cases share both.
std::vector<MSG> received;

LRESULT Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Noted before the default handling, so a message sent from inside that handling is listed
    // after its cause.
    received.push_back({window, message, wParam, lParam, 0, {0, 0}, 0});
    if (message == WM_USER + 7)
        return static_cast<LRESULT>(wParam * 2);
    return DefWindowProcW(window, message, wParam, lParam);
}

class MessageQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Platform::UseVirtualTime();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Recording;
        windowClass.lpszClassName = u"QueueTestWindow";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        window = CreateWindowExW(0, u"QueueTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Drops what creating the window sent, so that tests can count from zero.
        received.clear();
    }
    // The thread's queue and the class outlive the case; the next case of the process starts
    // without them.
    void TearDown() override
    {
        // A test may have destroyed the window itself.
        if (IsWindow(window))
            DestroyWindow(window);
        MSG left;
        // Without a filter this also takes a pending WM_QUIT, which would otherwise end a loop in
        // the next case.
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE))
        {
        }
        // Comes after the window is destroyed, as a class with windows cannot be unregistered;
        // SetUp would then fail to register the name again.
        UnregisterClassW(u"QueueTestWindow", nullptr);
    }

    std::vector<UINT> DispatchAll()
    {
        std::vector<UINT> numbers;
        MSG message;
        // Peeks rather than gets, so that it returns on an empty queue instead of waiting. A
        // WM_QUIT is listed like other messages.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            numbers.push_back(message.message);
            DispatchMessageW(&message);
        }
        return numbers;
    }

    HWND window = nullptr;
};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderThenQuit)
{
    PostMessageW(window, WM_USER + 1, 1, 2);
    // Quit does not take a place in the queue: it is held back until the posted messages are gone,
    // so the thread message posted after it still comes first.
    PostQuitMessage(5);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 3, 4);
    MSG message;
    ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, WM_USER + 1u);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(message.lParam, 2);
    ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.message, WM_USER + 2u);
    EXPECT_FALSE(GetMessageW(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 5u);
    // The quit is given once and then forgotten.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, FiltersLeaveOtherMessagesQueued)
{
    PostMessageW(window, WM_USER + 1, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
    PostMessageW(window, WM_USER + 3, 0, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 3u);
    // The window value -1 selects messages that belong to no window. PM_NOREMOVE leaves this one
    // queued, which is why DispatchAll still finds it at the end.
    ASSERT_TRUE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u);
    EXPECT_EQ(DispatchAll(), std::vector<UINT>{WM_USER + 2});
}

TEST_F(MessageQueueTest, SendOnTheOwnThreadCallsTheProcedureAtOnce)
{
    EXPECT_EQ(SendMessageW(window, WM_USER + 7, 21, 0), 42);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_USER + 7u);
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x1234), WM_USER + 7, 1, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MessageQueueTest, PostingToAThreadWithoutQueueFails)
{
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
}

TEST_F(MessageQueueTest, A33MillisecondTimerFiresThreeTimesIn100AndNeverByItself)
{
    ASSERT_EQ(SetTimer(window, 1, 33, nullptr), 1u);
    int fired = 0;
    // Each step empties the queue and then moves the clock by 1 ms, so messages are taken at 33,
    // 66 and 99; the next would be due at 132.
    for (int elapsed = 0; elapsed < 100; ++elapsed)
    {
        for (UINT number : DispatchAll())
            fired += number == WM_TIMER;
        Platform::AdvanceVirtualTime(1);
    }
    for (UINT number : DispatchAll())
        fired += number == WM_TIMER;
    EXPECT_EQ(fired, 3);
    // Without the clock moving, nothing more comes.
    EXPECT_TRUE(DispatchAll().empty());
    EXPECT_TRUE(KillTimer(window, 1));
    Platform::AdvanceVirtualTime(1000);
    EXPECT_TRUE(DispatchAll().empty());
}

TEST_F(MessageQueueTest, ADueTimerGivesOneMessageAndKeepsItsPhase)
{
    SetTimer(window, 9, 10, nullptr);
    Platform::AdvanceVirtualTime(35); // three periods passed
    // The due times 10, 20 and 30 give one message together, and the next stays at 40 instead of
    // moving to 45, ten after this one was taken.
    EXPECT_EQ(DispatchAll(), std::vector<UINT>{WM_TIMER});
    Platform::AdvanceVirtualTime(4); // 39: next due at 40
    EXPECT_TRUE(DispatchAll().empty());
    Platform::AdvanceVirtualTime(1);
    EXPECT_EQ(DispatchAll(), std::vector<UINT>{WM_TIMER});
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().wParam, 9u);
}

// Holds the id of the last timer that called TimerProcedure; 0 means no call, as timer ids are
// never 0.
UINT_PTR procedureTimer = 0;
void TimerProcedure(HWND, UINT message, UINT_PTR id, DWORD)
{
    if (message == WM_TIMER)
        procedureTimer = id;
}

TEST_F(MessageQueueTest, AThreadTimerCallsItsProcedureAndAForgedOneIsRefused)
{
    // Without a window the id passed in is not used; the one returned is needed to recognise and
    // kill the timer.
    UINT_PTR id = SetTimer(nullptr, 0, 10, TimerProcedure);
    ASSERT_NE(id, 0u);
    Platform::AdvanceVirtualTime(10);
    DispatchAll();
    EXPECT_EQ(procedureTimer, id);
    procedureTimer = 0;
    // A WM_TIMER naming a procedure that is no timer's is not called.
    PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 77, reinterpret_cast<LPARAM>(TimerProcedure));
    DispatchAll();
    EXPECT_EQ(procedureTimer, 0u);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(MessageQueueTest, TheMultimediaTickCrossesTheThirtyTwoBitWrap)
{
    // To 16 ms before the wrap, from wherever earlier cases of the process left the clock.
    Platform::AdvanceVirtualTime(0xFFFFFFF0u - timeGetTime());
    DWORD before = timeGetTime();
    // 0xFFFFFFF0 + 0x20 wraps to 0x10, which is less than before, yet the unsigned difference is
    // still 0x20. Code that measures time must subtract ticks, not compare them.
    Platform::AdvanceVirtualTime(0x20);
    DWORD after = timeGetTime();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    EXPECT_LT(after, before);
    EXPECT_EQ(after - before, 0x20u);
}

TEST_F(MessageQueueTest, DestroyingSendsDestroyAndFinalDestroyAndDropsItsMessages)
{
    PostMessageW(window, WM_USER, 0, 0);
    SetTimer(window, 1, 10, nullptr);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    // Only the two destroy messages arrive; the post and the timer, both pending when the window
    // went, must not show up even after the clock passes 10.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_DESTROY);
    EXPECT_EQ(received[1].message, WM_NCDESTROY);
    Platform::AdvanceVirtualTime(20);
    EXPECT_TRUE(DispatchAll().empty());
}

TEST_F(MessageQueueTest, WithoutADisplayWindowsFailAndSaySo)
{
    Platform::CaptureDebugOutput(true);
    // Starts as non-null, so that the null expected below can only be the call's answer.
    HWND made = reinterpret_cast<HWND>(1);
    DWORD error = 0;
    // A thread of its own keeps the unusable display away from the other cases.
    std::thread([&] {
        Platform::UseDisplayOnThisThread(":4093");
        // A popup without HWND_MESSAGE as parent needs a display, unlike the fixture's window.
        made = CreateWindowExW(0, u"QueueTestWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // The last error belongs to the thread, so it has to be read before this one ends.
        error = GetLastError();
    }).join();
    Platform::CaptureDebugOutput(false);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(error, ERROR_NOT_READY);
    EXPECT_NE(Platform::TakeDebugOutput().find("no X display"), std::string::npos);
}
}
