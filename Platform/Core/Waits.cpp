/*
 * Builds the waits and Sleep on poll. WaitForMultipleObjects turns handles into object references,
 * then loops in WaitAny or WaitAll: poll the signal descriptors, try to take what is ready, check
 * the deadline, poll again. Readiness is only a hint, since another waiter may take a signal
 * between the poll and TryAcquire, so a wait succeeds only through TryAcquire. WaitForSingleObject
 * is a wait for any of one object.
 */
#include "Platform/Core/Waits.h"
#include "Platform/Core/WaitDeadline.h"
#include "Platform/Core/Waitable.h"
#include "Platform/Core/WinError.h"

#include <poll.h>
#include <sched.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>

namespace Platform
{
namespace
{
using Objects = std::array<std::shared_ptr<WaitableObject>, MAXIMUM_WAIT_OBJECTS>;

// Serialises the taking step of waits for all objects, so that two of them in this process
// never each hold half of the signals they both need.
std::mutex& WaitAllLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Polls the objects whose `include` entry is true, plus the deadline's wake descriptor.
// Fills `ready`; false when poll itself failed.
bool PollObjects(const Objects& objects, DWORD count, const bool* include, bool* ready, const WaitDeadline& deadline,
                 int timeout)
{
    std::array<pollfd, MAXIMUM_WAIT_OBJECTS + 1> entries;
    // Maps poll entries back to objects, as objects left out get no entry: with only objects 1 and
    // 2 included, entries 0 and 1 map to 1 and 2.
    std::array<DWORD, MAXIMUM_WAIT_OBJECTS> indexOf;
    nfds_t used = 0;
    for (DWORD i = 0; i < count; ++i)
    {
        ready[i] = false;
        if (include[i])
        {
            indexOf[used] = i;
            entries[used++] = {objects[i]->SignalDescriptor(), POLLIN, 0};
        }
    }
    entries[used++] = {deadline.WakeDescriptor(), POLLIN, 0}; // -1 is skipped by poll
    int result;
    while ((result = poll(entries.data(), used, timeout)) < 0 && errno == EINTR)
    {
    }
    if (result < 0)
        return false;
    // Stops before the last entry, the deadline's; callers learn of its wake through Expired
    // instead.
    for (nfds_t e = 0; e + 1 < used; ++e)
        if (entries[e].revents & POLLIN)
            ready[indexOf[e]] = true;
    return true;
}

DWORD WaitAny(const Objects& objects, DWORD count, WaitDeadline& deadline)
{
    std::array<bool, MAXIMUM_WAIT_OBJECTS> all;
    all.fill(true);
    std::array<bool, MAXIMUM_WAIT_OBJECTS> ready;
    for (;;)
    {
        if (!PollObjects(objects, count, all.data(), ready.data(), deadline, deadline.PollTimeout()))
            break;
        for (DWORD i = 0; i < count; ++i)
            if (ready[i] && objects[i]->TryAcquire())
                return WAIT_OBJECT_0 + i;
        // Checked after the objects, so that a zero time-out still takes a signal that is there,
        // and a signal wins over a deadline that has passed by the same round.
        if (deadline.Expired())
            return WAIT_TIMEOUT;
    }
    Platform::SetLastErrorFromErrno(errno);
    return WAIT_FAILED;
}

bool TakeAll(const Objects& objects, DWORD count)
{
    std::lock_guard<std::mutex> guard(WaitAllLock());
    for (DWORD taken = 0; taken < count; ++taken)
    {
        if (!objects[taken]->TryAcquire())
        {
            // Undoes the takes in reverse: if object 2 fails, objects 1 and 0 get their signals
            // back, so a failed try keeps none.
            while (taken > 0)
                objects[--taken]->GiveBack();
            return false;
        }
    }
    return true;
}

DWORD WaitAll(const Objects& objects, DWORD count, WaitDeadline& deadline)
{
    std::array<bool, MAXIMUM_WAIT_OBJECTS> all;
    all.fill(true);
    std::array<bool, MAXIMUM_WAIT_OBJECTS> ready;
    std::array<bool, MAXIMUM_WAIT_OBJECTS> pending;
    for (;;)
    {
        if (!PollObjects(objects, count, all.data(), ready.data(), deadline, 0))
            break;
        bool allReady = true;
        for (DWORD i = 0; i < count; ++i)
        {
            // Only the missing objects are slept on; one already signalled would end the poll at
            // once and make the loop spin.
            pending[i] = !ready[i];
            allReady = allReady && ready[i];
        }
        if (allReady && TakeAll(objects, count))
            return WAIT_OBJECT_0;
        if (deadline.Expired())
            return WAIT_TIMEOUT;
        // Sleep until one that was missing comes (or, when all were there but another waiter
        // took one first, go round at once).
        if (!allReady && !PollObjects(objects, count, pending.data(), ready.data(), deadline, deadline.PollTimeout()))
            break;
    }
    Platform::SetLastErrorFromErrno(errno);
    return WAIT_FAILED;
}
}
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // These shared references keep the objects alive until the wait returns.
    Platform::Objects objects;
    for (DWORD i = 0; i < count; ++i)
    {
        objects[i] = Platform::ReferenceHandleAs<Platform::WaitableObject>(handles[i]);
        if (!objects[i])
            return WAIT_FAILED;
        if (waitAll)
        {
            for (DWORD j = 0; j < i; ++j)
            {
                // Compares the objects, so two different handles to one object are refused too.
                if (objects[j] == objects[i])
                {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }
    Platform::WaitDeadline deadline(milliseconds);
    return waitAll ? Platform::WaitAll(objects, count, deadline) : Platform::WaitAny(objects, count, deadline);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    Platform::WaitDeadline deadline(milliseconds);
    // A poll that ends early, on a signal to the process for instance, only leads to another round
    // with the time still left.
    while (!deadline.Expired())
    {
        pollfd wake{deadline.WakeDescriptor(), POLLIN, 0};
        poll(&wake, 1, deadline.PollTimeout());
    }
}
