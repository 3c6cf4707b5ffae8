#pragma once
// A signal kept in an eventfd: readable while set. Events and thread ends are built on it, so
// that every waitable object can be polled together with the others, and so that another
// process holding the descriptor (the device host signalling a client's event) can set it.
#include <atomic>
#include <cstdint>

namespace Platform
{
class EventDescriptor
{
public:
    // Not set. Valid() is false when no descriptor was left; errno tells why.
    EventDescriptor();
    ~EventDescriptor();
    EventDescriptor(const EventDescriptor&) = delete;
    EventDescriptor& operator=(const EventDescriptor&) = delete;

    bool Valid() const { return mDescriptor >= 0; }
    int Descriptor() const { return mDescriptor; }

    // Any thread. Setting a set signal leaves it set once (the counts are not kept).
    void Set();
    void Reset();
    // Whether it is set, without taking the signal.
    bool IsSet() const;
    // Takes the signal: true for exactly one of several callers racing for one Set.
    bool TryConsume();

private:
    // Orders what the setter wrote before Set for the thread that sees the signal; the
    // descriptor alone does not express that to the thread sanitiser.
    void Published() const { (void)mSequence.load(std::memory_order_acquire); }

    int mDescriptor;
    std::atomic<uint32_t> mSequence{0};
};
}
