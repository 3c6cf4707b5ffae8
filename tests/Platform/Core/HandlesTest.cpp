/*
 * Checks that a handle names one object of one kind for as long as it is open, and that misuse
 * fails with an error and leaves other objects alone.
 */
#include "Platform/Core/Events.h"
#include "Platform/Core/Threads.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

namespace
{
DWORD ReturnAtOnce(LPVOID)
{
    return 0;
}

TEST(Handles, ClosingAHandleThatIsNotOpenFails)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    // One already closed, two that name no object, and 7, which is not a multiple of 4 as handles
    // are.
    for (HANDLE bad : {event, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(7)})
    {
        // Cleared each time, so the error read below comes from this call and not from the round
        // before.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST(Handles, AClosedHandleDoesNotNameTheObjectThatReusesItsSlot)
{
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(first));
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(SetEvent(first));
    // The stale handle's set must not have reached the new event.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    auto value = reinterpret_cast<uintptr_t>(second);
    EXPECT_EQ(value % 4, 0u);
    // Below this bound the top bit of 32 is clear, so a handle survives being cut to 32 bits and
    // widened again, signed or not.
    EXPECT_LT(value, 0x80000000u);
    CloseHandle(second);
}

TEST(Handles, AHandleOfAnotherKindIsRefused)
{
    HANDLE thread = CreateThread(nullptr, 0, ReturnAtOnce, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetEvent(thread));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(ResumeThread(event), static_cast<DWORD>(-1));
    // The refused SetEvent did the thread no harm: it still ends and can be waited for.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(event);
}
}
