// Thread message queues in a program without the window substitute.
#include "Platform/Core/Events.h"
#include "Platform/Core/ThreadMessages.h"
#include "Platform/Core/Threads.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST(ThreadMessages, PostedMessagesComeInOrderThenQuit)
{
    MSG message;
    // Posted first but read last: the quit is held back until no posted message is left, so
    // GetMessageW below still delivers the other message before it.
    PostQuitMessage(3);
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 10, 20));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 11, 21));
    // The filter takes the second post, 11, out of turn and leaves WM_USER + 1 queued for the next
    // call.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_APP, WM_APP, PM_REMOVE)) << "a range picks its message";
    EXPECT_EQ(message.wParam, 11u);
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, WM_USER + 1);
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageW(&message), 0) << "a thread message has no procedure";
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    // Reading the quit used it up, so the queue is now empty.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageW(&message, reinterpret_cast<HWND>(0x1234), 0, 0), -1) << "no windows here";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(ThreadMessages, AnotherThreadPostsQuitToAWaitingLoop)
{
    std::atomic<DWORD> loopThread{0};
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> received{0};
    std::thread loop([&] {
        MSG message;
        // Must come before SetEvent: the main thread posts as soon as ready is set, and a post to
        // a thread without a queue fails.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
        loopThread = GetCurrentThreadId();
        SetEvent(ready);
        // Above zero, since GetMessageW gives 0 for WM_QUIT but -1 for an error, which would
        // otherwise count as a message.
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            received += static_cast<int>(message.wParam);
    });
    ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(PostThreadMessageW(loopThread, WM_USER, 5, 0));
    EXPECT_TRUE(PostThreadMessageW(loopThread, WM_QUIT, 0, 0));
    // After the join the sum is final, and the thread's id no longer leads to a queue.
    loop.join();
    EXPECT_EQ(received, 5);
    EXPECT_FALSE(PostThreadMessageW(loopThread, WM_USER, 0, 0)) << "the queue ended with its thread";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    CloseHandle(ready);
}
}
