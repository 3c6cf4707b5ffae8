/*
 * Checks waiting on events: a test makes events, sets some and waits with a zero time-out, so the
 * result shows at once which signals were there and which the wait took. Auto-reset events lose
 * their signal to a successful wait and manual-reset ones keep it, so the order of waits within a
 * test matters. Infinite waits appear only where the objects are already signalled.
 */
#include "Platform/Core/Events.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Owns one unset event for each flag given, in the same order, TRUE meaning manual reset; index i
// in a test is the handle made from flag i.
struct Events
{
    explicit Events(std::vector<BOOL> manualReset)
    {
        for (BOOL manual : manualReset)
            handles.push_back(CreateEventW(nullptr, manual, FALSE, nullptr));
    }
    ~Events()
    {
        for (HANDLE handle : handles)
            CloseHandle(handle);
    }
    bool IsSet(size_t i) const
    {
        // Probing an auto-reset event takes its signal; put it back.
        bool set = WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0;
        // On a manual-reset event this changes nothing, as the probe left it set.
        if (set)
            SetEvent(handles[i]);
        return set;
    }
    std::vector<HANDLE> handles;
};

TEST(Waits, AZeroTimeOutTakesTheSignalOfAnAutoResetEventOnly)
{
    Events events({FALSE, TRUE});
    for (HANDLE event : events.handles)
        SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(events.handles[0], 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events.handles[0], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events.handles[1], 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events.handles[1], 0), WAIT_OBJECT_0);
    ResetEvent(events.handles[1]);
    EXPECT_EQ(WaitForSingleObject(events.handles[1], 0), WAIT_TIMEOUT);
}

TEST(Waits, AnEventCanStartSet)
{
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(Waits, NamedEventsAreNotSupported)
{
    const WCHAR name[] = u"Local\\x";
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Waits, WaitingForAnyTakesTheLowestSignalledObjectOnly)
{
    Events events({FALSE, FALSE, FALSE});
    // Set in the order 2, 1 to show that the index decides and not the time of setting: the first
    // wait takes 1 and leaves 2 for the next.
    SetEvent(events.handles[2]);
    SetEvent(events.handles[1]);
    HANDLE* all = events.handles.data();
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, WaitingForAllTakesNothingUntilEveryObjectIsSignalled)
{
    Events events({FALSE, TRUE, FALSE});
    HANDLE* all = events.handles.data();
    SetEvent(all[0]);
    SetEvent(all[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
    // The failed wait for all must not have used up the auto-reset signal of 0, or the later wait
    // could not succeed.
    EXPECT_TRUE(events.IsSet(0));
    EXPECT_TRUE(events.IsSet(1));
    SetEvent(all[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(events.IsSet(0));
    EXPECT_TRUE(events.IsSet(1)); // manual reset: stays set
    EXPECT_FALSE(events.IsSet(2));
}

TEST(Waits, BadArgumentsFail)
{
    Events events({FALSE, FALSE});
    HANDLE twice[] = {events.handles[0], events.handles[0]};
    HANDLE withClosed[] = {events.handles[0], reinterpret_cast<HANDLE>(0x40)};
    // Repeated handles are allowed when waiting for any, so only the count is wrong here.
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, events.handles[0]);
    struct Case
    {
        DWORD count;
        const HANDLE* handles;
        BOOL all;
        DWORD error;
    } cases[] = {
        {0, events.handles.data(), FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, tooMany.data(), FALSE, ERROR_INVALID_PARAMETER},
        {1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {2, withClosed, FALSE, ERROR_INVALID_HANDLE},
        {2, twice, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        // Cleared so that an error left by the case before cannot pass for this one's.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
        EXPECT_EQ(GetLastError(), c.error) << c.count;
    }
    // Any of the same handle twice is allowed.
    SetEvent(events.handles[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}
}
