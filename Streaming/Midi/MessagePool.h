#pragma once
// Recycled output messages and SysEx segments, shared by the output queues of one MIDI
// engine. Taking happens before a queue's lock is taken, so that the queue never allocates
// under it; releasing may happen anywhere up to DISPATCH_LEVEL.
#include "Streaming/Midi/OutMessage.h"

constexpr ULONG kMidiMessageTag = PoolTag("MdMs");

// A caller's private stock of messages and segments, taken for one operation; what the
// operation leaves over goes back to the pool.
struct MessageStock
{
    OutMessage* messages = nullptr; // linked through next
    SysExSegment* segments = nullptr;

    OutMessage* TakeMessage();
    SysExSegment* TakeSegment();
};

class MessagePool
{
public:
    MessagePool();
    ~MessagePool();
    MessagePool(const MessagePool&) = delete;
    MessagePool& operator=(const MessagePool&) = delete;

    // Fills `stock` with the given numbers, from the free lists or newly allocated.
    // Call outside spin locks. False (and an empty stock) when the kernel's pool ran out.
    bool Take(ULONG messages, ULONG segments, MessageStock* stock);
    void Return(MessageStock* stock);
    void ReleaseMessage(OutMessage* message);
    void ReleaseSegment(SysExSegment* segment);

private:
    OutMessage* mFreeMessages = nullptr;
    SysExSegment* mFreeSegments = nullptr;
    KSPIN_LOCK mMessageLock;
    KSPIN_LOCK mSegmentLock;
};
