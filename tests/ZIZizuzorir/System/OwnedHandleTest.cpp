/*
 * Checks that a handle has one owner at a time and is closed once, by destruction, by assignment
 * or by Reset. The probe WasOpen closes what it tests, so it can be asked only once for a handle
 * that is still open.
 */
#include "ZIZizuzorir/System/OwnedHandle.h"

#include "Platform/Core/Events.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
HANDLE NewEvent()
{
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Whether the handle is still open: closing it again tells. (It is closed by the check.)
bool WasOpen(HANDLE handle)
{
    return CloseHandle(handle) != FALSE;
}

TEST(OwnedHandle, ClosesItsHandleOnceWhenItGoes)
{
    HANDLE handle = NewEvent();
    ASSERT_NE(handle, nullptr);
    {
        VX::OwnedHandle owner(handle);
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.Get(), handle);
    }
    // No handle may be created between the owner's end and this probe, as a reused handle value
    // would look open.
    EXPECT_FALSE(WasOpen(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // No handle: nothing is closed.
    for (HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE})
    {
        VX::OwnedHandle owner(none);
        EXPECT_FALSE(owner);
    }
}

TEST(OwnedHandle, MovesToANewOwnerAndIsGivenUpByRelease)
{
    HANDLE first = NewEvent(), second = NewEvent();
    VX::OwnedHandle a(first);
    VX::OwnedHandle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.Get(), first);

    VX::OwnedHandle c(second);
    c = std::move(b); // `second` closes, `first` moves on
    EXPECT_FALSE(WasOpen(second));
    EXPECT_EQ(c.Get(), first);

    HANDLE released = c.Release();
    EXPECT_EQ(released, first);
    EXPECT_FALSE(c);
    // The probe also does the closing that the caller now owes.
    EXPECT_TRUE(WasOpen(released)) << "a released handle is the caller's to close";

    HANDLE third = NewEvent(), fourth = NewEvent();
    VX::OwnedHandle d(third);
    d.Reset(fourth);
    EXPECT_FALSE(WasOpen(third));
    // The handle passed to Reset is closed when d goes.
    EXPECT_EQ(d.Get(), fourth);
}
}
