/*
 * Turns an eventfd counter into an on/off signal: Set adds one, and a read takes the whole count
 * and clears it.
 */
#include "Platform/Core/EventDescriptor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace Platform
{
EventDescriptor::EventDescriptor() : mDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventDescriptor::~EventDescriptor()
{
    if (mDescriptor >= 0)
        close(mDescriptor);
}

void EventDescriptor::Set()
{
    // Raised before the write, so a thread that sees the descriptor readable also sees this store.
    mSequence.fetch_add(1, std::memory_order_release);
    uint64_t one = 1;
    while (write(mDescriptor, &one, sizeof one) < 0 && errno == EINTR)
    {
    }
}

void EventDescriptor::Reset()
{
    // The descriptor is non-blocking, so resetting an unset signal returns at once.
    uint64_t count;
    while (read(mDescriptor, &count, sizeof count) < 0 && errno == EINTR)
    {
    }
}

bool EventDescriptor::IsSet() const
{
    // A zero timeout makes this a check, not a wait.
    pollfd entry{mDescriptor, POLLIN, 0};
    int ready;
    while ((ready = poll(&entry, 1, 0)) < 0 && errno == EINTR)
    {
    }
    if (ready <= 0 || !(entry.revents & POLLIN))
        return false;
    Published();
    return true;
}

bool EventDescriptor::TryConsume()
{
    uint64_t count;
    ssize_t got;
    while ((got = read(mDescriptor, &count, sizeof count)) < 0 && errno == EINTR)
    {
    }
    if (got != sizeof count)
        return false;
    Published();
    return true;
}
}
