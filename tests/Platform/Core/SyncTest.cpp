/*
 * Checks the critical section, interlocked and debug output calls by what they return. The tests
 * share nothing: the lock test uses short-lived threads to see the section from outside its owner,
 * and the interlocked test is one chain in which a step starts from the value the step before
 * left.
 */
#include "Platform/Core/CriticalSection.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Base/Interlocked.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(CriticalSection, IsRecursiveForItsOwnerOnly)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    BOOL otherGotIt = TRUE;
    // The owner's own try succeeds, so a refusal shows only from another thread; the join makes
    // its result ready to read.
    std::thread([&] { otherGotIt = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherGotIt);
    // Two successful entries need two leaves before another thread can get in.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread([&] {
        otherGotIt = TryEnterCriticalSection(&section);
        if (otherGotIt)
            LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(otherGotIt);
    DeleteCriticalSection(&section);
}

TEST(Interlocked, OperationsReturnWhatWindowsReturns)
{
    volatile LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    // Returns the value before the addition, 5, and leaves 15 for the exchange below to return.
    EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 5);
    EXPECT_EQ(InterlockedExchange(&value, -1), 15);
    EXPECT_EQ(InterlockedCompareExchange(&value, 3, 0), -1); // no match: unchanged
    EXPECT_EQ(ReadAcquire(&value), -1);
    EXPECT_EQ(InterlockedCompareExchange(&value, 3, -1), -1);
    EXPECT_EQ(ReadAcquire(&value), 3);
}

TEST(DebugOutput, CaptureKeepsWhatIsWritten)
{
    Platform::CaptureDebugOutput(true);
    OutputDebugStringA("first\n");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("second\n");
    EXPECT_EQ(Platform::TakeDebugOutput(), "first\nsecond\n");
    EXPECT_EQ(Platform::TakeDebugOutput(), "");
}
}
