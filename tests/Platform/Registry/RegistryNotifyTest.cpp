/*
 * Checks that a registry watch sets its event on the right changes, once for each time it is
 * armed, and also when its key is closed or deleted. Changes mostly come from a second thread with
 * its own key handle, while the test thread waits on the events. A check that an event stayed
 * unset uses a zero time-out and follows a wait that proved the change had been noticed.
 */
#include "Platform/Core/Events.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// A bound for a loaded machine; a notification normally arrives within milliseconds.
constexpr DWORD kSlowMachineMs = 10000;
constexpr DWORD kAllChanges =
    REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

// Opens the key if it exists, so the same helper serves to reach a key made earlier. The caller
// closes the handle, which stays null if the call failed.
HKEY Create(const char16_t* path)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

// Joins before returning, so the value is already written when the caller starts to wait.
void WriteFromAnotherThread(const char16_t* path)
{
    std::thread([path] {
        HKEY key = Create(path);
        DWORD value = 1;
        RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }).join();
}

// Both events reset themselves: a wait that succeeds clears them, and a later zero time-out check
// sees only what was set since.
struct Events
{
    HANDLE Subtree = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE Own = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Events()
    {
        CloseHandle(Subtree);
        CloseHandle(Own);
    }
};

TEST(RegistryNotify, SubtreeWatchesSeeChangesBelowAndFireOnce)
{
    HKEY parent = Create(u"System\\Watched");
    RegCloseKey(Create(u"System\\Watched\\Child"));
    Events events;
    // Two watches on one key that differ only in the subtree flag, so one change below the key
    // tells them apart.
    ASSERT_EQ(RegNotifyChangeKeyValue(parent, TRUE, kAllChanges, events.Subtree, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(RegNotifyChangeKeyValue(parent, FALSE, kAllChanges, events.Own, TRUE), ERROR_SUCCESS);

    WriteFromAnotherThread(u"System\\Watched\\Child");
    ASSERT_EQ(WaitForSingleObject(events.Subtree, kSlowMachineMs), WAIT_OBJECT_0);
    // Meaningful only after the wait above: by then the change has been noticed, so an unset event
    // means it was ruled out, not that it is late.
    EXPECT_EQ(WaitForSingleObject(events.Own, 0), WAIT_TIMEOUT) << "a value below is no change of the key itself";

    // One-shot: a second change sets only the watch armed after the first.
    HANDLE again = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A fresh event for the new watch keeps it apart from the first one, whose event must stay
    // unset after the second write.
    ASSERT_EQ(RegNotifyChangeKeyValue(parent, TRUE, kAllChanges, again, TRUE), ERROR_SUCCESS);
    WriteFromAnotherThread(u"System\\Watched\\Child");
    ASSERT_EQ(WaitForSingleObject(again, kSlowMachineMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events.Subtree, 0), WAIT_TIMEOUT);

    // A value of the key itself, and a new sub-key, are changes of the key.
    ASSERT_EQ(RegNotifyChangeKeyValue(parent, FALSE, kAllChanges, again, TRUE), ERROR_SUCCESS);
    WriteFromAnotherThread(u"System\\Watched");
    ASSERT_EQ(WaitForSingleObject(again, kSlowMachineMs), WAIT_OBJECT_0);
    // This watch was armed at the start and has sat through two writes below the key, which must
    // not have used it up.
    EXPECT_EQ(WaitForSingleObject(events.Own, 0), WAIT_OBJECT_0) << "the first watch of the key itself fired too";
    // Armed anew because the value written above spent the previous watch; the new sub-key needs
    // its own.
    ASSERT_EQ(RegNotifyChangeKeyValue(parent, FALSE, kAllChanges, again, TRUE), ERROR_SUCCESS);
    RegCloseKey(Create(u"System\\Watched\\Second"));
    EXPECT_EQ(WaitForSingleObject(again, kSlowMachineMs), WAIT_OBJECT_0);
    CloseHandle(again);
    RegCloseKey(parent);
}

// The first watch of a process starts the thread that watches the store's files; a change
// made before that thread looks at them must not be missed.
TEST(RegistryNotify, AChangeRightAfterTheFirstWatchIsArmedIsSeen)
{
    HKEY key = Create(u"System\\First");
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Armed and then written on the same thread with nothing between, which leaves the gap as
    // small as it can be.
    ASSERT_EQ(RegNotifyChangeKeyValue(key, FALSE, kAllChanges, event, TRUE), ERROR_SUCCESS);
    DWORD value = 1;
    ASSERT_EQ(RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, kSlowMachineMs), WAIT_OBJECT_0);
    CloseHandle(event);
    RegCloseKey(key);
}

TEST(RegistryNotify, ClosingOrDeletingTheKeyCompletesItsWatch)
{
    HKEY closing = Create(u"System\\Closing");
    HKEY deleted = Create(u"System\\Deleted");
    Events events;
    ASSERT_EQ(RegNotifyChangeKeyValue(closing, FALSE, kAllChanges, events.Own, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(RegNotifyChangeKeyValue(deleted, TRUE, kAllChanges, events.Subtree, TRUE), ERROR_SUCCESS);

    RegCloseKey(closing);
    // A zero time-out suffices because closing the handle completes the watch before it returns.
    EXPECT_EQ(WaitForSingleObject(events.Own, 0), WAIT_OBJECT_0) << "set by the close itself";
    std::thread([] { RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\Deleted"); }).join();
    // The deletion is made through another thread and not through the watched handle, so its
    // notification gets time to arrive.
    EXPECT_EQ(WaitForSingleObject(events.Subtree, kSlowMachineMs), WAIT_OBJECT_0);
    // Deleting the key does not close this handle.
    RegCloseKey(deleted);
}

TEST(RegistryNotify, BadArgumentsAreRefused)
{
    HKEY key = Create(u"System\\Arguments");
    // A valid event, so that each call below has just one thing wrong with it.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(RegNotifyChangeKeyValue(key, FALSE, 0, event, TRUE), ERROR_INVALID_PARAMETER) << "no filter";
    EXPECT_EQ(RegNotifyChangeKeyValue(key, FALSE, 0x100, event, TRUE), ERROR_INVALID_PARAMETER) << "unknown filter";
    EXPECT_EQ(RegNotifyChangeKeyValue(key, FALSE, kAllChanges, nullptr, TRUE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegNotifyChangeKeyValue(key, FALSE, kAllChanges, event, FALSE), ERROR_NOT_SUPPORTED)
        << "waiting inside the call";
    // Opened with the right to query values only; the arguments of the call below are otherwise
    // the valid ones, so the refusal comes from the handle's access.
    HKEY reading = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Arguments", 0, KEY_QUERY_VALUE, &reading), ERROR_SUCCESS);
    EXPECT_EQ(RegNotifyChangeKeyValue(reading, FALSE, kAllChanges, event, TRUE), ERROR_ACCESS_DENIED)
        << "watching needs KEY_NOTIFY";
    RegCloseKey(reading);
    RegCloseKey(key);
    CloseHandle(event);
}
}
